#include "PdfLocal.h"
#include "platform/AtomicFile.h"
