#include "cart/printer/PrintThreads.h"
#include "cart/printer/RecorderLink.h"

void PrintManualThread(PrintTask* task)
{
    // The endless manual strip is not in this build: the job ends at once
    // and the recorder is free again.
    PostPrinterState(kPrinterReady);
    g_bPrintEnd = 1;
    StartNoPaperThread();
    printerfree = 1;
    task->printing = 0;
}
