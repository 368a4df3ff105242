#pragma once

// Signature pictures chosen while the settings dialog is open. Nothing
// touches the disk before OK:
// 1. A chosen picture (already turned into BMP bytes by the window) is held
//    here; Cancel simply forgets it, so every file and folder stays as it was.
// 2. OK writes each kept physician's picture as "Physign/<name>/DoctorSign.bmp"
//    and the reviewer's as "SHDoctor.bmp" in the program folder, each
//    replaced atomically.
// 3. A signature on disk is never deleted here: older cases may still show it.
// 4. A physician name names a folder only when it is a plain file name
//    ("../Archive" and "a/b" never do).

#include <map>
#include <string>
#include <vector>

class CSignatureStaging {
public:
    // `programDir` ends with '/'.
    explicit CSignatureStaging(std::string programDir);

    // Results: the signature file of a physician ("" for a name that is not a
    // plain file name).
    std::string PhysicianSignaturePath(const std::string& name) const;
    std::string ReviewerSignaturePath() const;

    // Holds a picture for a physician. Results: false (nothing held) when the
    // name is not a plain file name or the picture is empty.
    bool StagePhysician(const std::string& name, std::string bmpBytes);
    // Holds the reviewer's picture. Results: false for an empty picture.
    bool StageReviewer(std::string bmpBytes);

    // The picture held for a physician or the reviewer; null when none.
    const std::string* StagedPhysician(const std::string& name) const;
    const std::string* StagedReviewer() const;
    bool Empty() const { return m_physicians.empty() && !m_hasReviewer; }

    // Writes the held pictures of the physicians named in `keptNames` and the
    // reviewer's, then forgets them all. Results: true when every one was
    // written; failed lists the files that were not (their old contents stay).
    bool Apply(const std::vector<std::string>& keptNames, std::vector<std::string>* failed = nullptr);

    // Forgets every held picture.
    void Discard();

private:
    std::string m_programDir;
    std::map<std::string, std::string> m_physicians;
    std::string m_reviewer;
    bool m_hasReviewer = false;
};
