// A window that takes its case's folder and hands it on to what it calls.
void Print(const Host& host, Job& job)
{
    job.caseFolder = host.CaseFolder();
    Draw(host.ArchiveFolder() + "/" + host.CaseId());
    Draw(CurrentCaseFolder());
    // Words that only look alike are the window's own.
    Draw(job.caseState, "the case folder", CaseFolderName(job.caseFolderWidth));
}
