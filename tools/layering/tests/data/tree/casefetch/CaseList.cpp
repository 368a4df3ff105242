// A writer may print with TinyXML-2, but parses nothing with it.
#include <tinyxml2.h>

bool Read(tinyxml2::XMLDocument& document, const char* path)
{
    return document.LoadFile(path) == tinyxml2::XML_SUCCESS;
}
