// Common dialogs of the user facility: the save-file dialog. It is asked through the layer's
// user hook (AskKind::SaveFile): the proposed name, the filter and the title go with it, and the
// chosen path comes back; OFN_OVERWRITEPROMPT asks a yes/no message box before an existing
// file is taken, and a "no" shows the dialog again. The chosen path is handed over in the ANSI
// code page; a path with a character that code page lacks (U+301C, an emoji, U+00A5) is refused
// with a message box naming those characters, and the dialog is shown again.
#pragma once

#include "windows.h"

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u

#define FNERR_BUFFERTOOSMALL 0x3003

typedef struct tagOFNA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;  // pairs of texts, each ended by a zero byte, the list by a second one
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // from 1
  LPSTR lpstrFile;     // in: proposed name; out: the chosen full path
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  LPCSTR lpTemplateName;
} OPENFILENAMEA, *LPOPENFILENAMEA;

#ifdef __cplusplus
extern "C" {
#endif

// TRUE with the chosen path in lpstrFile; FALSE when cancelled, or when the path does not fit
// (CommDlgExtendedError then answers FNERR_BUFFERTOOSMALL).
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
DWORD CommDlgExtendedError(void);

#ifdef __cplusplus
}
#endif
