// USB printers: which printer is on the USB printer device, which language
// it takes, and the spooling of one page to it.
//
// Rules:
// 1. The printer is known by its USB vendor and product numbers; where the
//    device cannot tell them, by the maker and model of its IEEE 1284 device
//    ID; else the setting USBPrinttype names the language.
// 2. Each job is rendered into its own private file, unlinked at once, so no
//    other job's or user's file can be sent; a job that fails to render
//    sends nothing.
// 3. Every wait for the printer has a time limit; a write error, a
//    disconnected or a stalled printer ends the job as failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum UsbPrinterLanguage {
    kPrintTypePcl3Gui = 0,
    kPrintTypePcl5 = 1,
    kPrintTypeXqx = 2,
    kPrintTypeZjs = 3,
    kPrintTypeHbpl = 4,
};

struct PrinterType {
    int pid;
    int vid;
    const char* model;
    const char* manufacturer;
    const char* serial;
    int type;
    int p[8];
};

// The printer models the cart knows.
const PrinterType* UsbPrinterTable(size_t* count);

// Results: 0 with the numbers; the ioctl's -1 (errno set) otherwise; -1 for
// a negative descriptor.
int GetUsbPrinterIds(int fd, int* pid, int* vid);

// The IEEE 1284 device ID of the printer: the device's own answer, else the
// kernel's device ID file. Results: true with the text.
bool GetUsbPrinterDeviceId(int fd, std::string* deviceId);

// A field of a device ID ("MFG", "MDL" with their long forms). Results: the
// value without surrounding blanks; empty when missing.
std::string DeviceIdField(const std::string& deviceId, const char* shortKey, const char* longKey);

// The printer on the device, or the fallback record of USBPrinttype.
PrinterType IdentifyUsbPrinter();

struct UsbSpoolLimits {
    // Longest time the printer may take no byte before the job is abandoned.
    int stallMs = 30000;
    // Pause after a job, so the printer takes the job in before the next.
    int settleMs = 5000;
};

enum class UsbSpoolResult {
    Sent,
    NoPrinter, // device missing or refused
    NoWriter,  // a printer language the cart cannot write
    RenderFailed,
    WriteFailed, // write error, disconnect or stall
};

// Identifies the printer, renders page (kPageRows x kPageRowBytes, see
// PageBitmap.h) in its language and sends it.
UsbSpoolResult print_pthread(const uint8_t* page, const UsbSpoolLimits& limits = {});

// Renders page for a printer language into a private file. Results: the
// open descriptor positioned at the start; -1 when rendering failed.
int RenderUsbJob(const uint8_t* page, const PrinterType& printer);
// Copies the whole file to the printer device within the limits.
UsbSpoolResult SendUsbJob(int jobFd, const UsbSpoolLimits& limits);
