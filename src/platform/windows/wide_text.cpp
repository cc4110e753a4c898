// UTF-8 to UTF-16 and back, and the wide paths of names.
#include "platform/windows/wide_text.h"

namespace rux::platform::windows {

int utf8_to_wide(const char *text, int n, wchar_t *out, int room) {
  if (n < 0) {
    n = 0;
    while (text[n] != '\0') ++n;
  }
  if (n == 0) {
    if (room < 1) return -1;
    out[0] = L'\0';
    return 0;
  }
  const int w = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, n, out, room - 1);
  if (w <= 0) return -1;
  out[w] = L'\0';
  return w;
}

int wide_to_utf8(const wchar_t *text, int n, char *out, int room) {
  if (n == 0) return 0;
  const int b = WideCharToMultiByte(CP_UTF8, 0, text, n, out, room, nullptr, nullptr);
  return b > 0 ? b : -1;
}

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A drive's root or a path from the root of the current drive or a share: not taken in a folder.
bool is_absolute(const wchar_t *name) {
  if (is_separator(name[0])) return true;
  return name[0] != L'\0' && name[1] == L':';
}

// Gives a path beyond the short limit its long form, which the system takes as it stands: first
// made whole (separators, "." and ".." resolved), as the short form would have been.
bool lengthen(WidePath &out) {
  // Within the short limit, with room for a scratch name's suffix, the path stays as it is.
  if (out.length < MAX_PATH - 12) return true;
  static thread_local WidePath full;
  const DWORD n = GetFullPathNameW(out.text, WidePath::room, full.text, nullptr);
  if (n == 0 || n >= static_cast<DWORD>(WidePath::room)) return false;
  const wchar_t *prefix = L"\\\\?\\";
  const wchar_t *rest = full.text;
  if (full.text[0] == L'\\' && full.text[1] == L'\\') {
    if (full.text[2] == L'?' || full.text[2] == L'.') { // already a device or long path
      const int m = static_cast<int>(n);
      for (int i = 0; i <= m; ++i) out.text[i] = full.text[i];
      out.length = m;
      return true;
    }
    prefix = L"\\\\?\\UNC\\";
    rest = full.text + 2;
  }
  int length = 0;
  for (const wchar_t *p = prefix; *p != L'\0'; ++p) out.text[length++] = *p;
  for (const wchar_t *p = rest; *p != L'\0'; ++p) {
    if (length >= WidePath::room - 1) return false;
    out.text[length++] = *p;
  }
  out.text[length] = L'\0';
  out.length = length;
  return true;
}

} // namespace

bool wide_path(Handle directory, const char *path, WidePath &out) {
  static thread_local WidePath name;
  name.length = utf8_to_wide(path, -1, name.text, WidePath::room);
  if (name.length < 0) return false;
  if (directory == current_directory || is_absolute(name.text)) {
    for (int i = 0; i <= name.length; ++i) out.text[i] = name.text[i];
    out.length = name.length;
    return lengthen(out);
  }
  // The folder as the system names it now, in its long form ("\\?\C:\..." or "\\?\UNC\..."),
  // taken back to the short form so that the name joined to it is read by the usual rules.
  DWORD n = GetFinalPathNameByHandleW(system_handle(directory), out.text, WidePath::room,
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= static_cast<DWORD>(WidePath::room)) return false;
  int from = 0;
  int length = 0;
  if (n >= 8 && wcsncmp(out.text, L"\\\\?\\UNC\\", 8) == 0) {
    from = 8;
    out.text[length++] = L'\\';
    out.text[length++] = L'\\';
  } else if (n >= 4 && wcsncmp(out.text, L"\\\\?\\", 4) == 0) {
    from = 4;
  }
  for (int i = from; i < static_cast<int>(n); ++i) out.text[length++] = out.text[i];
  if (length > 0 && !is_separator(out.text[length - 1])) out.text[length++] = L'\\';
  if (length + name.length >= WidePath::room) return false;
  for (int i = 0; i <= name.length; ++i) out.text[length + i] = name.text[i];
  out.length = length + name.length;
  return lengthen(out);
}

} // namespace rux::platform::windows
