#pragma once

// What a window holds of its case while it is open: one state of the case
// folder, read from a private copy until the window closes, and the only
// door its saves go through (StagedCaseFolder.h, rule 7).
//
// Rules:
// 1. Open holds the case folder while its files are linked into a private
//    copy beside it (a stage of kind kViewStageKind, StagedCaseFolder.h
//    rule 1): whatever is put in place afterwards, the window's reads are
//    of that state. The copy goes with the state; the start-up clean-up
//    removes one that a killed program left.
// 2. Window code gets the state, never the paths of its files: only the
//    engines a window calls read and save them (CaseReadStateFiles.h),
//    and a window target cannot include that header.
// 3. A save goes in place only while the case still holds the analysis the
//    state read (its recordings and analysis files the same files, none
//    added or gone) and every file the save replaces, makes or removes is
//    still the one the state read (no other window or program wrote it
//    meanwhile); otherwise nothing is written and the save says why: the
//    case was analysed again, replaced (restored from a backup or
//    downloaded again) or removed, or one of its files was written anew.
// 4. What a save put in place becomes part of the state: the window reads
//    its own saved files, and its next save goes onto them. This holds for
//    every file of the folder, not only the members of CasePaths (the
//    case's information XML, a report and its count).

#include <cstdint>
#include <memory>
#include <string>

inline constexpr const char* kViewStageKind = "view";

// Why a save onto a read state put nothing in place (rule 3), or that it did.
enum class CaseSaveOutcome {
    Saved,
    Failed,     // a file could not be written; the case is as it was
    Reanalysed, // another analysis was put in place since the state was read
    Replaced,   // the case folder was replaced (a restore, a download)
    Removed,    // the case folder is gone
    Rewritten,  // a file the save replaces was written by another window or program
};

// What became of a case since a state of it was read (rule 3).
enum class CaseChange { None, Reanalysed, Replaced, Removed };

// The outcome of a save refused for `change` (Saved for None).
CaseSaveOutcome SaveRefusalOf(CaseChange change);

// The language key of the message that tells a save refused by rule 3
// ("" for Saved and Failed).
const char* CaseSaveRefusalKey(CaseSaveOutcome outcome);
// The same in the program log's words, naming the case folder (and, for
// Rewritten, the file `name` of it that was written anew).
std::string CaseSaveRefusalText(CaseSaveOutcome outcome, const std::string& caseFolder,
                                const std::string& name = std::string());

class CCaseReadState {
public:
    CCaseReadState();
    ~CCaseReadState();
    CCaseReadState(const CCaseReadState&) = delete;
    CCaseReadState& operator=(const CCaseReadState&) = delete;

    // Rule 1: the state of `caseFolder` now; a state open before is closed
    // first. Results: false (error says why) when the folder cannot be
    // held or copied; nothing is open then.
    bool Open(const std::string& caseFolder, std::string* error = nullptr);
    void Close();
    bool IsOpen() const;
    // The case folder the state was read from ("" when none is open).
    const std::string& CaseFolder() const;
    // Rule 3: what became of the case since the state was read (Removed
    // when no state is open).
    CaseChange Since() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    friend class CCaseReadStateDoor;
};
