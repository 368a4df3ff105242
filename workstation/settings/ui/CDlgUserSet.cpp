/*
 * Supplies CSwitchSetDlg with the texts and the ShowLeadTip setting that make up this dialog.
 */
#include "workstation/settings/ui/CDlgUserSet.h"

CDlgUserSet::CDlgUserSet(wxWindow* parent, std::string programDir)
    : CSwitchSetDlg(parent, std::move(programDir),
                    {"IDD_DLG_USERSET", "用户设置", "Prompt when a chest lead is off", CSystemSettingStore::ShowLeadTip,
                     "USER_SET", "ShowLeadTip"})
{}
