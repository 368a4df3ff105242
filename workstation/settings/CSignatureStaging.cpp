/*
 * Holds chosen signature pictures in memory, one per physician name and one for the reviewer,
 * until Apply writes them to disk or Discard drops them. The Stage methods only fill the members,
 * and the Staged methods lend out pointers into them. Apply takes its targets from the same two
 * path methods that callers use to find a signature, so both agree on the place. It ends with
 * Discard, so a second Apply writes nothing until another picture is staged.
 */
#include "workstation/settings/CSignatureStaging.h"

#include "platform/AtomicFile.h"
#include "workstation/core/FileUtils.h"

#include <algorithm>
#include <utility>

CSignatureStaging::CSignatureStaging(std::string programDir) : m_programDir(std::move(programDir)) {}

std::string CSignatureStaging::PhysicianSignaturePath(const std::string& name) const
{
    if (!IsPlainFileName(name))
        return "";
    return m_programDir + "Physign/" + name + "/DoctorSign.bmp";
}

std::string CSignatureStaging::ReviewerSignaturePath() const
{
    return m_programDir + "SHDoctor.bmp";
}

bool CSignatureStaging::StagePhysician(const std::string& name, std::string bmpBytes)
{
    // The same name test as in PhysicianSignaturePath, so no key of m_physicians can give Apply an
    // empty path.
    if (!IsPlainFileName(name) || bmpBytes.empty())
        return false;
    // Staging the same name again replaces the picture held before, so only the last choice is
    // written.
    m_physicians[name] = std::move(bmpBytes);
    return true;
}

bool CSignatureStaging::StageReviewer(std::string bmpBytes)
{
    if (bmpBytes.empty())
        return false;
    m_reviewer = std::move(bmpBytes);
    m_hasReviewer = true;
    return true;
}

const std::string* CSignatureStaging::StagedPhysician(const std::string& name) const
{
    const auto found = m_physicians.find(name);
    // The pointer leads into the map: staging the name again changes the text behind it, and Apply
    // or Discard leaves it dangling.
    return found == m_physicians.end() ? nullptr : &found->second;
}

const std::string* CSignatureStaging::StagedReviewer() const
{
    return m_hasReviewer ? &m_reviewer : nullptr;
}

bool CSignatureStaging::Apply(const std::vector<std::string>& keptNames, std::vector<std::string>* failed)
{
    bool allWritten = true;
    auto write = [&](const std::string& path, const std::string& bytes) {
        // The folder is the path up to its last slash, so "Physign/A/DoctorSign.bmp" first needs
        // "Physign/A", which a new physician does not have yet.
        const std::size_t slash = path.rfind('/');
        if (!MakeDirectoryPath(path.substr(0, slash)) || !WriteFileAtomically(path, bytes)) {
            allWritten = false;
            if (failed)
                failed->push_back(path);
        }
    };
    for (const auto& [name, bytes] : m_physicians) {
        // A picture staged for a name that is no longer kept is skipped, and that does not count
        // as a failure.
        if (std::find(keptNames.begin(), keptNames.end(), name) != keptNames.end())
            write(PhysicianSignaturePath(name), bytes);
    }
    if (m_hasReviewer)
        write(ReviewerSignaturePath(), m_reviewer);
    // Pictures that could not be written are forgotten too, so a retry has to stage them again.
    Discard();
    return allWritten;
}

void CSignatureStaging::Discard()
{
    m_physicians.clear();
    m_reviewer.clear();
    m_hasReviewer = false;
}
