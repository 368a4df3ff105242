#include "workstation/cartlink/LinkLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_sinkMutex;
std::function<void(const std::string&)> g_sink;

}  // namespace

void SetLinkLogSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  g_sink = std::move(sink);
}

void LinkLog(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  if (g_sink) g_sink(line);
}
