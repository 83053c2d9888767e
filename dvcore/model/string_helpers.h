// Null-safe string operations, the URL splitter and the title made from a URL.
#pragma once

#include <windows.h>

// Size of the URL part buffers that callers pass.
inline constexpr int kPDUrlPartSize = 1024;

char* pd_lstrcpyn(char* dst, const char* src, int size);
char* pd_lstrcatn(char* dst, int size, const char* src);
int pd_snprintf(char* buf, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int pd_lstrlen(const char* s);
char* pd_strrchr(const char* s, int c);
char* pd_strcat(char* dst, const char* src);

bool pd_strnequal(const char* a, const char* b, int n);
const char* pd_strstr_range(const char* s, const char* pattern, const char* limit);
const char* pd_strstr(const char* s, const char* pattern, int length);
const char* pd_strrstr(const char* s, const char* pattern, const char* end);
const char* pd_strrstr_n(const char* s, const char* pattern, int n);
const WORD* pd_wmemchr(const WORD* array, WORD value, int count);
const WORD* pd_wmemchr_rest(const WORD* array, WORD value, int* count);

void pd_strreplacechar(char* s, char from, char to);
void pd_strlwr(char* s);
void pd_toupper_char(char* c);
void pd_tolower_char(char* c);

bool PDFileExists(const char* path);
DWORD PDGetFileSize(const char* path);

// Every out buffer holds kPDUrlPartSize bytes; parts that the text lacks come back empty.
bool PDSplitUrl(const char* url, char* scheme, char* host, char* path, char* query);
bool PDSplitHostPort(const char* hostPort, char* host, char* port);
bool PDSplitPathFile(const char* path, char* folder, char* file);
bool PDParseUrl(const char* url, char* scheme, char* host, char* port, char* folder, char* file, char* query);
bool PDIsDottedIPv4(const char* host);
const char* PDFindDomainSuffix(const char* host);
// out holds kPDUrlPartSize bytes.
char* PDMakeTitleFromUrl(const char* url, char* out);
void PDTruncateWithEllipsis(char* s, int maximum);

// True for PPTX, PPSX, PPTM, PPSM and POTX with or without a leading dot; upper-cases its
// argument in place.
bool PDIsOpenXmlPresentationExt(char* type);
