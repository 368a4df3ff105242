/*
 * Supplies CSwitchSetDlg with the texts and the ModeSmpTime setting that turn it into this dialog.
 */
#include "workstation/settings/ui/CDlgFactorySet.h"

CDlgFactorySet::CDlgFactorySet(wxWindow* parent, std::string programDir)
    : CSwitchSetDlg(parent, std::move(programDir),
                    {"IDD_DLG_FACTORYSET", "厂家设置", "The check time of a stored case may be changed",
                     CSystemSettingStore::ModeSmpTime, "FACTORY_SET", "ModeSmpTime"})
{}
