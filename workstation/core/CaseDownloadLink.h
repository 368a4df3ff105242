#pragma once
// Link helpers of the workstation's own case download: opening the port with
// the download's settings, the cart's presence check, unpacking of 7-bit
// transport blocks and 12-channel sample packets, inflating a compressed
// download and telling what kind of files a cart archive holds.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class CSerialPort;

// Opens the port at the rate, raw 8N1, flow control and DTR/RTS off, read and
// write time-outs of 1 ms per byte plus 100 ms, both queues purged.
// Results: the open port; null when it does not open, when its line settings
// cannot be read or written.
std::unique_ptr<CSerialPort> OpenComPort(const std::string& portName, int baud_Hz);

// Sends 0x9D and waits up to 100 polls for its echo.
// Results: true when the cart echoed it.
bool PingCartPort(CSerialPort* port);

// Unpacks a 7-bit transport block: ceil(n / 7) leading bytes, then n data
// bytes whose bit 7 leading byte g carries in bit k for data byte 7g + k.
// The source must hold n + ceil(n / 7) bytes, the destination n.
// Results: the source bytes used, n + ceil(n / 7); 0 for n <= 0 or a block
// holding a byte with bit 7 set (the destination is then left untouched).
int DecodeSevenBitBlock(uint8_t* destination, const uint8_t* source, int n);

// Decodes one 21-byte 12-channel sample packet into twelve 12-bit samples
// (mid-scale 2048, channels 0 to 11).
// Results: 1 when decoded; 0 when the lead byte lacks bits 7 and 6 (the
// samples are then left untouched).
int DecodeEcgPacket12(int16_t samples[12], const uint8_t packet[21]);

// Inflates a zlib stream from the source into the destination.
// Results: 0 at the end of the stream; -1 when reading or writing fails;
// -3 for damaged or cut-off data; another negative zlib code otherwise.
int InflateToFile(std::FILE* source, std::FILE* destination);

// Looks through a cart archive folder, one level of sub-folders deep.
// Results: 0 when it holds .ecg files, 1 when it holds aECG files, -1 when
// neither (also for a folder that cannot be read).
int DetectEcgFileType(const std::string& folder);
