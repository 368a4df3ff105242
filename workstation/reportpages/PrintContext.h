#pragma once

// What the page renderer reads besides the page's own data: the report
// settings of the settings store, the application values the headers show
// and the current case. The caller fills it once per job; the renderer
// keeps a copy, so later changes of the store do not reach a renderer that
// exists. Engine code.

#include "workstation/casestore/CaseInfo.h"
#include "workstation/reportpages/EcgMeasurementTable.h"
#include "workstation/settings/CAbnormalParams.h"

#include <array>
#include <string>

struct PrintSettings {
    // Setting\Print
    int waveIndex = 0;         // "Wave Index": pen 1..4
    bool b5 = false;           // "A4": nonzero means B5 paper
    bool showRange = false;    // "ShowRange"
    bool autoGain = false;     // "AutoGain"
    bool printStyle = false;   // "Print Style": the filled trace band
    bool leadsAdjust = false;  // "12LeadsAdjust": calibration pulses
    bool leadsData = false;    // "12LeadsData": the right data column
    bool singleAdjust = false; // "SignleAdjust"
    bool singlePara = true;    // "SinglePara"
    bool singleData = false;   // "SingleData"
    bool printTime = true;     // "PrintTime"
    int printTimeType = 0;     // "PrintTimeType": 1 date only
    int bkNetIndex = 0;        // "BKNet Index": dot size 2..5
    // Setting\Others, Setting\Interface
    bool smallBk = true;  // "SmallBk": dotted grid
    bool agePre = false;  // "AgePre"
    bool setAxis = false; // "SetAxis"
    // Setting\Signal (the caption's filter text)
    bool filter50Hz = false;
    bool filterBase = false;
    bool filterEmg = false;
    // Setting\ReportSet
    bool useSelfTitle = false;
    std::array<std::string, 14> reportTitles; // "ReportTitle1" ... "ReportTitle14"
    bool printRptType = false;
    bool printSN = true;
    bool printSelfAdvTip = false;
    std::string selfAdvTip;
    bool printSelfPhyName = false;
    std::string selfPhyName;
    bool doubleSign = false;
    std::string doctorSignPath; // the reviewing doctor's signature picture
};

struct PrintContext {
    PrintSettings settings;
    CASE_INFO currentCase;
    std::string caseFolder; // member files of the current case; empty: none
    std::string programDir; // ReportContext.txt lies here; empty: none
    std::string hospitalName;
    std::string deviceModel; // the program's device model ("TAVROX" ...)
    std::string language = "English";
    // Date order of the user's locale: 0 month first, 1 day first, 2 year
    // first; -1 unknown (then the language decides).
    int dateOrder = -1;
    bool acquisitionBusy = false; // an acquisition runs: its lead mode counts
    int acquisitionLeadMode = 0;  // 1, 2, 3 for 12, 15, 18 leads
    bool realTimePrint = false;   // the acquisition's own print: its filters
    bool acqFilter50Hz = false, acqFilterBase = false, acqFilterEmg = false;
    std::string doctorSignPicture; // the case doctor's signature; empty: none
    // The four custom case fields of the headers.
    std::array<std::string, 4> extraNames;
    std::array<int, 4> extraPrint {};
    std::array<std::string, 4> extraValues;
    const CAbnormalParams* ranges = nullptr; // null: the default ranges
    EcgTextLookup text;                      // null: the built-in English texts
};

// The report settings as the settings store holds them now.
PrintSettings PrintSettingsFromStore();
// The page text of a key in the loaded language file, or the English page
// text where the file has none (a blank label would hide what a value means).
std::string LanguagePageText(const std::string& key);

// A context of those settings with the store's hospital name and language;
// the case and the program folder are the caller's to fill.
PrintContext PrintContextFromStore();

// The English texts of the page's language keys, for callers without a
// language file; an empty text for a key it does not hold.
std::string EnglishPageText(const std::string& key);
