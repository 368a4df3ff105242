// The printer queues when the print client library cannot be loaded (this
// test's build names one that does not exist): no printers, no default
// printer, every job and driver run refused with the reason, and never a
// crash.

#include "workstation/report/PrinterQueue.h"

#include <gtest/gtest.h>

TEST(NoPrintSystem, EveryQueueOperationFailsPolitely)
{
    EXPECT_TRUE(ListPrinters().empty());
    std::string name = "unchanged";
    EXPECT_FALSE(DefaultPrinterName(name));
    EXPECT_EQ(name, "unchanged");
    std::string error;
    EXPECT_EQ(SubmitPrintFile("any", "/nonexistent.pdf", PrintJobOptions {}, &error), 0);
    EXPECT_NE(error.find("no print system"), std::string::npos) << error;
    error.clear();
    EXPECT_EQ(WaitForPrintJob("any", 1, 100, &error), PrintJobEnd::Failed);
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_EQ(RunPrinterDriver("any", "/nonexistent.pdf", PrintJobOptions {}, "/nonexistent.ps", 100, &error),
              PrinterDriverRun::Failed);
    EXPECT_NE(error.find("no print system"), std::string::npos) << error;
}
