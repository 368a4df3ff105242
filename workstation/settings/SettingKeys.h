/*
 * Lists the registry settings as two X-macros, one for numbers and one for texts, and leaves it to
 * the macro passed as X what a row becomes. The store's header turns the rows into static member
 * declarations, and its source file turns them into definitions and then into the tables that
 * drive loading, saving and resetting. One new row therefore reaches all of these, but its subkey
 * must also stand in the store's kSubkeys list to be read and written. Indexed families, such as
 * the physicians, and the FTP password have no row, because the store handles them in code of its
 * own.
 */
#pragma once

// Every registry value of the settings store, subkey by subkey, in the order
// the store reads them: X(member, subkey, value name, initial value, what the
// dialog's Default button does). The member bears the value's name except
// where a name is no C++ name ("12LeadsData", "Print Style" ...).
//
// Default kinds: DefaultIsInitial (the button sets the initial value),
// DefaultFromPage (the button takes what the page shows; the store leaves
// it), DefaultUnchanged, DefaultValue (for texts: the value in the last
// column), DefaultDocuments (the user's documents folder).

// clang-format off
#define CORVELLA_NUMBER_SETTINGS(X) \
    X(PhysicianIndex,       "Setting\\Physician", "PhysicianIndex",       0,          DefaultIsInitial) \
    X(OfficeNum,            "Setting\\Office",    "OfficeNum",            0,          DefaultFromPage) \
    X(OfficeIndex,          "Setting\\Office",    "OfficeIndex",          0,          DefaultIsInitial) \
    X(FilterType,           "Setting\\Signal",    "FilterType",           0,          DefaultIsInitial) \
    X(FilterMethod,         "Setting\\Signal",    "FilterMethod",         0,          DefaultIsInitial) \
    X(Filter50Hz,           "Setting\\Signal",    "Filter50Hz",           1,          DefaultIsInitial) \
    X(FilterEMG,            "Setting\\Signal",    "FilterEMG",            1,          DefaultIsInitial) \
    X(FilterBase,           "Setting\\Signal",    "FilterBase",           1,          DefaultIsInitial) \
    X(DIsplayPMG,           "Setting\\Signal",    "DIsplayPMG",           0,          DefaultIsInitial) \
    X(HRSound,              "Setting\\Signal",    "HRSound",              0,          DefaultIsInitial) \
    X(bCalVCG,              "Setting\\Signal",    "bCalVCG",              0,          DefaultIsInitial) \
    X(bShowLeadsHelp,       "Setting\\Signal",    "bShowLeadsHelp",       1,          DefaultIsInitial) \
    X(bShowSmpType,         "Setting\\Signal",    "bShowSmpType",         1,          DefaultIsInitial) \
    X(bFastHM,              "Setting\\Signal",    "bFastHM",              0,          DefaultIsInitial) \
    X(DeviceType,           "Setting\\Signal",    "DeviceType",           0,          DefaultIsInitial) \
    X(SmpBkNetPlan,         "Setting\\Signal",    "SmpBkNetPlan",         0,          DefaultIsInitial) \
    X(LeadStandard,         "Setting\\Signal",    "LeadStandard",         0,          DefaultIsInitial) \
    X(FrankStandard,        "Setting\\Signal",    "FrankStandard",        1,          DefaultIsInitial) \
    X(ModeSet,              "Setting\\Signal",    "ModeSet",              0,          DefaultIsInitial) \
    X(BaseLineType,         "Setting\\Signal",    "BaseLineType",         0,          DefaultIsInitial) \
    X(EmgType,              "Setting\\Signal",    "EmgType",              0,          DefaultIsInitial) \
    X(PreColor,             "Setting\\Signal",    "PreColor",             0x0080FFFF, DefaultIsInitial) \
    X(bCustomColor,         "Setting\\Signal",    "bCustomColor",         0,          DefaultIsInitial) \
    X(FilterWilsonChan12,   "Setting\\Analysis",  "FilterWilsonChan12",   10,         DefaultIsInitial) \
    X(FilterWilsonChan15,   "Setting\\Analysis",  "FilterWilsonChan15",   10,         DefaultIsInitial) \
    X(FilterWilsonChan18,   "Setting\\Analysis",  "FilterWilsonChan18",   10,         DefaultIsInitial) \
    X(FilterFrankChan,      "Setting\\Analysis",  "FilterFrankChan",      0,          DefaultIsInitial) \
    X(FilterPerRate,        "Setting\\Analysis",  "FilterPerRate",        78,         DefaultIsInitial) \
    X(FilterVEWidth,        "Setting\\Analysis",  "FilterVEWidth",        80,         DefaultIsInitial) \
    X(FilterLongRR,         "Setting\\Analysis",  "FilterLongRR",         2000,       DefaultIsInitial) \
    X(FilterRRRefP,         "Setting\\Analysis",  "FilterRRRefP",         300,        DefaultIsInitial) \
    X(Tachycardia,          "Setting\\Analysis",  "Tachycardia",          100,        DefaultIsInitial) \
    X(Bradycardia,          "Setting\\Analysis",  "Bradycardia",          60,         DefaultIsInitial) \
    X(SetConclusion,        "Setting\\Analysis",  "SetConclusion",        1,          DefaultIsInitial) \
    X(DeviceParam,          "Setting\\Analysis",  "DeviceParam",          0,          DefaultIsInitial) \
    X(DavaConclusion,       "Setting\\Analysis",  "DavaConclusion",       0,          DefaultIsInitial) \
    X(SetFcgCondition,      "Setting\\Analysis",  "SetFcgCondition",      0,          DefaultIsInitial) \
    X(SetAxis,              "Setting\\Analysis",  "SetAxis",              0,          DefaultIsInitial) \
    X(Print1,               "Setting\\Customize", "Print1",               0,          DefaultIsInitial) \
    X(Print2,               "Setting\\Customize", "Print2",               0,          DefaultIsInitial) \
    X(Print3,               "Setting\\Customize", "Print3",               0,          DefaultIsInitial) \
    X(Print4,               "Setting\\Customize", "Print4",               0,          DefaultIsInitial) \
    X(AutoBackup,           "Setting\\Backup",    "AutoBackup",           1,          DefaultIsInitial) \
    X(ResumeMode,           "Setting\\Backup",    "ResumeMode",           0,          DefaultIsInitial) \
    X(Smooth,               "Setting\\Interface", "Smooth",               1,          DefaultIsInitial) \
    X(AotoRuanKeyboard,     "Setting\\Interface", "AotoRuanKeyboard",     0,          DefaultIsInitial) \
    X(ShowKeyboardFloatWnd, "Setting\\Interface", "ShowKeyboardFloatWnd", 0,          DefaultIsInitial) \
    X(Remark,               "Setting\\Interface", "Remark",               0,          DefaultIsInitial) \
    X(MainBmp,              "Setting\\Interface", "MainBmp",              1,          DefaultIsInitial) \
    X(LeadSort,             "Setting\\Interface", "LeadSort",             1,          DefaultIsInitial) \
    X(AgePre,               "Setting\\Interface", "AgePre",               0,          DefaultIsInitial) \
    X(WordTreeExpand,       "Setting\\Interface", "WordTreeExpand",       0,          DefaultIsInitial) \
    X(WordTreeOrder,        "Setting\\Interface", "WordTreeOrder",        0,          DefaultIsInitial) \
    X(showtoolbar,          "Setting\\Interface", "showtoolbar",          0,          DefaultIsInitial) \
    X(MarkColor,            "Setting\\Interface", "MarkColor",            0,          DefaultIsInitial) \
    X(SignelReview,         "Setting\\Interface", "SignelReview",         0,          DefaultIsInitial) \
    X(popsimilardlg,        "Setting\\Interface", "popsimilardlg",        0,          DefaultIsInitial) \
    X(getsimilarnum,        "Setting\\Interface", "getsimilarnum",        0,          DefaultIsInitial) \
    X(A4,                   "Setting\\Print",     "A4",                   0,          DefaultIsInitial) \
    X(_12LeadsData,         "Setting\\Print",     "12LeadsData",          0,          DefaultIsInitial) \
    X(ShowRange,            "Setting\\Print",     "ShowRange",            0,          DefaultIsInitial) \
    X(_12LeadsAdjust,       "Setting\\Print",     "12LeadsAdjust",        0,          DefaultIsInitial) \
    X(SignleAdjust,         "Setting\\Print",     "SignleAdjust",         0,          DefaultIsInitial) \
    X(SinglePara,           "Setting\\Print",     "SinglePara",           1,          DefaultIsInitial) \
    X(SingleData,           "Setting\\Print",     "SingleData",           0,          DefaultIsInitial) \
    X(PrintTime,            "Setting\\Print",     "PrintTime",            1,          DefaultIsInitial) \
    X(AutoGain,             "Setting\\Print",     "AutoGain",             0,          DefaultIsInitial) \
    X(PrintTimeType,        "Setting\\Print",     "PrintTimeType",        0,          DefaultIsInitial) \
    X(PrintStyle,           "Setting\\Print",     "Print Style",          0,          DefaultIsInitial) \
    X(WaveIndex,            "Setting\\Print",     "Wave Index",           0,          DefaultIsInitial) \
    X(BKNetIndex,           "Setting\\Print",     "BKNet Index",          0,          DefaultIsInitial) \
    X(SelectPrinter,        "Setting\\Print",     "SelectPrinter",        1,          DefaultIsInitial) \
    X(UsePrinterPDF,        "Setting\\Print",     "UsePrinterPDF",        0,          DefaultIsInitial) \
    X(UseSelfTitle,         "Setting\\ReportSet", "UseSelfTitle",         0,          DefaultIsInitial) \
    X(PrintSelfAdvTip,      "Setting\\ReportSet", "PrintSelfAdvTip",      0,          DefaultIsInitial) \
    X(PrintSelfPhyName,     "Setting\\ReportSet", "PrintSelfPhyName",     0,          DefaultIsInitial) \
    X(PrintRptType,         "Setting\\ReportSet", "PrintRptType",         0,          DefaultIsInitial) \
    X(PrintSN,              "Setting\\ReportSet", "PrintSN",              1,          DefaultIsInitial) \
    X(DoubleSign,           "Setting\\ReportSet", "DoubleSign",           0,          DefaultIsInitial) \
    X(SingleReport,         "Setting\\ReportSet", "SingleReport",         0,          DefaultIsInitial) \
    X(UseExe1,              "Setting\\Others",    "UseExe1",              0,          DefaultIsInitial) \
    X(UseExe2,              "Setting\\Others",    "UseExe2",              0,          DefaultIsInitial) \
    X(PrintPic,             "Setting\\Others",    "PrintPic",             0,          DefaultIsInitial) \
    X(NoPaper,              "Setting\\Others",    "NoPaper",              0,          DefaultIsInitial) \
    X(CreateaEcg,           "Setting\\Others",    "CreateaEcg",           0,          DefaultIsInitial) \
    X(UseSmpSel,            "Setting\\Others",    "UseSmpSel",            0,          DefaultIsInitial) \
    X(FileSaveName,         "Setting\\Others",    "FileSaveName",         0,          DefaultIsInitial) \
    X(PicRptType,           "Setting\\Others",    "PicRptType",           0,          DefaultIsInitial) \
    X(aEcgType,             "Setting\\Others",    "aEcgType",             0,          DefaultIsInitial) \
    X(aEcgTime,             "Setting\\Others",    "aEcgTime",             0,          DefaultIsInitial) \
    X(SmallBk,              "Setting\\Others",    "SmallBk",              1,          DefaultIsInitial)

// Text rows carry a sixth column, which is read only for DefaultValue: SavePath starts as
// "C:\Backup3", but the Default button sets "C:\Backup". PrintSavePath leaves it empty because its
// folder is known only at run time. The initial Versioninfo has to equal kSettingsVersion in the
// store's header, since LoadAtStartup compares the stored text with that constant. The initial
// captions "Item 1" to "Item 4" match what SaveSettings puts in place of a blank caption.
// BackupPeiord is kept as text although it holds a number, so code that calculates with it has to
// convert it first.
#define CORVELLA_TEXT_SETTINGS(X) \
    X(Versioninfo,    "Version",             "Versioninfo",    "V2.0.2",     DefaultUnchanged, "") \
    X(HospitalName,   "Setting\\Hospital",   "HospitalName",   "",           DefaultFromPage,  "") \
    X(HospitalPhone,  "Setting\\Hospital",   "HospitalPhone",  "",           DefaultFromPage,  "") \
    X(HospitalFax,    "Setting\\Hospital",   "HospitalFax",    "",           DefaultFromPage,  "") \
    X(CaseIDAdd,      "Setting\\Hospital",   "CaseIDAdd",      "",           DefaultValue,     "") \
    X(Custom1,        "Setting\\Customize",  "Custom1",        "Item 1",     DefaultFromPage,  "") \
    X(Custom2,        "Setting\\Customize",  "Custom2",        "Item 2",     DefaultFromPage,  "") \
    X(Custom3,        "Setting\\Customize",  "Custom3",        "Item 3",     DefaultFromPage,  "") \
    X(Custom4,        "Setting\\Customize",  "Custom4",        "Item 4",     DefaultFromPage,  "") \
    X(BackupPeiord,   "Setting\\Backup",     "BackupPeiord",   "30",         DefaultValue,     "30") \
    X(SavePath,       "Setting\\Backup",     "SavePath",       "C:\\Backup3", DefaultValue,    "C:\\Backup") \
    X(SelfAdvTip,     "Setting\\ReportSet",  "SelfAdvTip",     "",           DefaultFromPage,  "") \
    X(SelfPhyName,    "Setting\\ReportSet",  "SelfPhyName",    "",           DefaultFromPage,  "") \
    X(DoctorSignPath, "Setting\\DoctorSign", "DoctorSignPath", "",           DefaultValue,     "") \
    X(PrintSavePath,  "Setting\\Others",     "PrintSavePath",  "",           DefaultDocuments, "") \
    X(OutExeFile1,    "Setting\\Others",     "OutExeFile1",    "",           DefaultValue,     "") \
    X(OutExeFile2,    "Setting\\Others",     "OutExeFile2",    "",           DefaultValue,     "") \
    X(AecgCodeKey,    "Setting\\Others",     "AecgCodeKey",    "QVX",        DefaultValue,     "QVX")
// clang-format on
