/*
 * Runs the job chosen by number through the caller's matching service and reduces its outcome to
 * an int; each service is tested first, because calling an empty std::function throws.
 */
#include "workstation/controls/WaitJobs.h"

#include "platform/IniFile.h"

int RunWaitJob(int kind, const std::string& firstText, const std::string& secondText,
               const std::string& settingsIniPath, const WaitJobServices& services)
{
    switch (kind) {
    case kWaitJobPortSearch: {
        if (!services.findPort)
            return kWaitJobError;
        const int preferred = GetPrivateProfileInt(kComSection, kLastPortKey, 0, settingsIniPath);
        const int port = services.findPort(preferred > 0 ? preferred : 0);
        // Written only for a newly found port: with 3 stored, finding 5 stores 5, while finding
        // none keeps 3 for the next search.
        if (port > 0 && port != preferred)
            WritePrivateProfileString(kComSection, kLastPortKey, std::to_string(port), settingsIniPath);
        return port > 0 ? port : 0;
    }
    case kWaitJobCaseIdPrefix:
        if (!services.applyCaseIdPrefix)
            return kWaitJobError;
        return services.applyCaseIdPrefix(firstText, secondText) ? 1 : 0;
    case kWaitJobMergeDatabase:
        if (!services.mergeDatabase)
            return kWaitJobError;
        return services.mergeDatabase(firstText, secondText) ? 1 : 0;
    default:
        return kWaitJobError;
    }
}
