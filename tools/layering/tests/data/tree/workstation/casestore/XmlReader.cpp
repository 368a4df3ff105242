// A reader of XML that parses with TinyXML-2 instead of the one builder.
#include <tinyxml2.h>
