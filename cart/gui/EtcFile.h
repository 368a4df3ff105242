// The toolkit's configuration files: "[section]" lines open a section,
// "key=value" lines hold a value (the text after '=' to the end of the line).
// Sections and keys compare case-sensitively; lines starting with '#' or ';'
// are comments. Every call may run on any thread.
#pragma once

enum EtcResult {
    ETC_OK = 0,
    ETC_FILENOTFOUND = -1,
    ETC_SECTIONNOTFOUND = -2,
    ETC_KEYNOTFOUND = -3,
    ETC_TMPFILEFAILED = -4,
    ETC_FILEIOFAILED = -5,
    ETC_INTCONV = -6,
};

// Reads one value into value (at most length - 1 bytes, always terminated).
// section may be null: the key is then looked up before the first section.
// Results: ETC_OK; ETC_FILENOTFOUND (missing or unreadable file);
// ETC_SECTIONNOTFOUND; ETC_KEYNOTFOUND (also for a null key or buffer).
int GetValueFromEtcFile(const char* etcFile, const char* section, const char* key, char* value, int length);

// Reads one value as an integer (strtol, base 0). value is left alone unless
// the result is ETC_OK. Results: those of GetValueFromEtcFile; ETC_INTCONV
// when the number does not fit an int.
int GetIntValueFromEtcFile(const char* etcFile, const char* section, const char* key, int* value);

// Writes one value, keeping every other line. Replaces the key in its
// section, adds it at the end of the section when missing, appends the
// section when missing, and creates the file when it does not exist.
// Results: ETC_OK; ETC_TMPFILEFAILED when no temporary file can be made
// beside the file; ETC_FILEIOFAILED when the file cannot be read or
// rewritten, or when a name or the value holds a line break (it would
// forge further lines). On failure the file is unchanged.
int SetValueToEtcFile(const char* etcFile, const char* section, const char* key, const char* value);
