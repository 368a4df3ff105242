#include "cart/printer/PrintThreads.h"

void PrintManualThread(PrintTask* task)
{
    task->printing = 0;
}
