// The mode dialog and the about box of the built module, for real: the test
// opens them over a main window of its own as a host would, and a second
// thread finds them, reads them and clicks, as a user would.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "contract/host_interface.h"
#include "call/plugin_data.h"

namespace {

constexpr ModeCode kModeUnknown = MakeFourCharCode('a', 'b', 'c', 'd');

HMODULE module = nullptr;
DLGPROC dissolveProc = nullptr;
EntryPointProc entryPoint = nullptr;

// --- The host's side ----------------------------------------------------------

HWND MakeOwner(int x, int y, int width, int height) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = "OrvaneTestHost";
    registered = RegisterClassA(&windowClass) != 0;
  }
  HWND owner = CreateWindowExA(0, "OrvaneTestHost", "Test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               x, y, width, height, nullptr, nullptr, GetModuleHandleA(nullptr),
                               nullptr);
  UpdateWindow(owner);
  return owner;
}

// A filter record with its parameters handle holding FilterParameters, the
// per-call block that Start would hand to the dialog.
struct DialogHost {
  FilterParameters parameters = {};
  void* parametersWord = &parameters;
  PlatformData platform = {};
  FilterRecord record = {};
  std::int16_t result = 0;
  PluginData pluginData = {};

  DialogHost(HWND owner, ModeCode mode, HostBoolean entireImage) {
    parameters.mode = mode;
    parameters.entireImage = entireImage;
    parameters.rowsPerPass = 1;
    platform.hwnd = owner;
    record.parameters = &parametersWord;
    record.platformData = &platform;
    pluginData.result = &result;
    pluginData.filterRecord = &record;
  }
};

// --- The user's side: a second thread -------------------------------------------

struct Driver {
  DWORD hostThread = 0;
  std::function<void(HWND)> act;
  bool found = false;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
  char className[16] = {};
  GetClassNameA(window, className, sizeof className);
  if (std::strcmp(className, "#32770") == 0 && IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

// The visible dialog or message box of the host's thread; null after 10 s.
HWND WaitForDialog(DWORD hostThread) {
  for (int i = 0; i < 1000; ++i) {
    HWND found = nullptr;
    EnumThreadWindows(hostThread, FindDialog, reinterpret_cast<LPARAM>(&found));
    if (found != nullptr) return found;
    Sleep(10);
  }
  return nullptr;
}

DWORD WINAPI RunDriver(void* argument) {
  auto* driver = static_cast<Driver*>(argument);
  HWND dialog = WaitForDialog(driver->hostThread);
  driver->found = dialog != nullptr;
  if (dialog == nullptr) return 0;
  driver->act(dialog);
  // Whatever the case did, the dialog must not outlive it.
  Sleep(50);
  if (IsWindow(dialog)) PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return 0;
}

// Runs show() on this thread while act() drives what it opens from another.
template <typename Show>
auto WithDriver(std::function<void(HWND)> act, Show show) {
  Driver driver;
  driver.hostThread = GetCurrentThreadId();
  driver.act = std::move(act);
  HANDLE thread = CreateThread(nullptr, 0, RunDriver, &driver, 0, nullptr);
  auto answer = show();
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_TRUE(driver.found) << "no dialog appeared";
  return answer;
}

// Opens the dialog exactly as the module's ShowModeDialog does.
INT_PTR OpenModeDialog(DialogHost& host, std::function<void(HWND)> act) {
  HWND owner = static_cast<HWND>(host.platform.hwnd);
  return WithDriver(std::move(act), [&] {
    return DialogBoxParamA(module, "ORVANEPARAM", owner, dissolveProc,
                           reinterpret_cast<LPARAM>(&host.pluginData));
  });
}

void Click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void PressKey(HWND dialog, WPARAM key) {
  // Through the dialog's modal loop, as a key press arrives.
  PostMessageA(dialog, WM_KEYDOWN, key, 0);
  PostMessageA(dialog, WM_KEYUP, key, 0xC0000000);
}

struct Marks {
  bool analyze;
  bool apply;
};
Marks ReadMarks(HWND dialog) {
  return {IsDlgButtonChecked(dialog, 3) == BST_CHECKED, IsDlgButtonChecked(dialog, 4) == BST_CHECKED};
}

// --- Screenshot -----------------------------------------------------------------

std::string ArtifactsFolder() {
  const char* folder = std::getenv("ORVANE_ARTIFACTS");
  if (folder == nullptr || *folder == 0) return "";
  std::string path = std::string("Z:") + folder;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  CreateDirectoryA(path.c_str(), nullptr);
  return path;
}

// Copies the dialog, frame and all, from its window DC into a BMP file: the
// DIB section's rows are the file's, so the screenshot needs no encoder.
bool SaveWindowBmp(HWND window, const std::string& path) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;

  HDC windowDc = GetWindowDC(window);
  HDC memoryDc = CreateCompatibleDC(windowDc);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memoryDc, bitmap);
  BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
  GdiFlush();

  const DWORD pixelBytes = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4;
  // GDI leaves the fourth byte 0, which some readers take for transparency.
  auto* bgrx = static_cast<std::uint8_t*>(bits);
  for (DWORD i = 3; i < pixelBytes; i += 4) bgrx[i] = 0xFF;
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + pixelBytes;
  bool saved = false;
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    saved = std::fwrite(&file, sizeof file, 1, out) == 1 &&
            std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
            std::fwrite(bits, pixelBytes, 1, out) == 1;
    saved = std::fclose(out) == 0 && saved;
  }
  SelectObject(memoryDc, old);
  DeleteObject(bitmap);
  DeleteDC(memoryDc);
  ReleaseDC(window, windowDc);
  return saved;
}

// Xvfb runs no window manager; a window Wine leaves to one waits two seconds
// for a withdrawal that never comes each time it is hidden. Wine reads this
// before it makes the process's first window.
void LeaveWindowsUnmanaged() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\X11 Driver", 0, nullptr, 0,
                      KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
  RegCloseKey(key);
}

class UiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LeaveWindowsUnmanaged();
    std::string path = std::string(std::getenv("ORVANE_DIST_WIN")) + "\\Orvane.8bf";
    module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr);
    dissolveProc = reinterpret_cast<DLGPROC>(GetProcAddress(module, "DissolveProc"));
    entryPoint = reinterpret_cast<EntryPointProc>(GetProcAddress(module, "ENTRYPOINT"));
    ASSERT_NE(dissolveProc, nullptr);
    ASSERT_NE(entryPoint, nullptr);
  }
  void SetUp() override { owner = MakeOwner(100, 80, 640, 480); }
  void TearDown() override { DestroyWindow(owner); }
  HWND owner = nullptr;
};

// --- The mode dialog ------------------------------------------------------------

TEST_F(UiTest, ApplyAllMarksNeitherButtonAndOkKeepsIt) {
  DialogHost host(owner, kModeApplyAll, 0);
  host.result = 7;  // OK must leave the host's result word alone
  Marks marks = {};
  std::string shot = ArtifactsFolder();
  bool saved = false;
  INT_PTR answer = OpenModeDialog(host, [&](HWND dialog) {
    marks = ReadMarks(dialog);
    if (!shot.empty()) {
      Sleep(300);  // let it paint
      saved = SaveWindowBmp(dialog, shot + "\\mode_dialog.bmp");
    }
    Click(dialog, IDOK);
  });
  EXPECT_EQ(answer, IDOK);
  EXPECT_FALSE(marks.analyze);
  EXPECT_FALSE(marks.apply);
  EXPECT_EQ(host.parameters.mode, kModeApplyAll);
  EXPECT_EQ(host.result, 7);
  if (!shot.empty()) EXPECT_TRUE(saved) << "screenshot not written to " << shot;
}

TEST_F(UiTest, ApplyClickStoresApplyAndEscapePutsTheOpeningValuesBack) {
  DialogHost host(owner, kModeApplyAll, 1);
  Marks afterClick = {};
  ModeCode modeAfterClick = 0;
  std::string shot = ArtifactsFolder();
  INT_PTR answer = OpenModeDialog(host, [&](HWND dialog) {
    Click(dialog, 4);
    afterClick = ReadMarks(dialog);
    if (!shot.empty()) {
      Sleep(300);
      SaveWindowBmp(dialog, shot + "\\mode_dialog_apply_marked.bmp");
    }
    modeAfterClick = host.parameters.mode;
    host.parameters.entireImage = 0;  // as scripting could have changed it
    PressKey(dialog, VK_ESCAPE);
  });
  EXPECT_EQ(modeAfterClick, kModeApply);
  EXPECT_FALSE(afterClick.analyze);
  EXPECT_TRUE(afterClick.apply);
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_EQ(host.parameters.mode, kModeApplyAll);
  EXPECT_EQ(host.parameters.entireImage, 1);
  EXPECT_EQ(host.result, kResultUserCancelled);
}

TEST_F(UiTest, ApplyClickThenEnterKeepsApply) {
  DialogHost host(owner, kModeAnalyze, 0);
  INT_PTR answer = OpenModeDialog(host, [&](HWND dialog) {
    Click(dialog, 4);
    Click(dialog, 4);  // the marked button again: the same mode again
    PressKey(dialog, VK_RETURN);
  });
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(host.parameters.mode, kModeApply);
  EXPECT_EQ(host.result, 0);
}

TEST_F(UiTest, UnknownModeMarksAnalyzeButIsKeptUntilAClick) {
  DialogHost kept(owner, kModeUnknown, 0);
  Marks marks = {};
  INT_PTR answer = OpenModeDialog(kept, [&](HWND dialog) {
    marks = ReadMarks(dialog);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(answer, IDOK);
  EXPECT_TRUE(marks.analyze);
  EXPECT_FALSE(marks.apply);
  EXPECT_EQ(kept.parameters.mode, kModeUnknown);

  DialogHost clicked(owner, kModeUnknown, 0);
  OpenModeDialog(clicked, [&](HWND dialog) {
    Click(dialog, 3);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(clicked.parameters.mode, kModeAnalyze);
}

TEST_F(UiTest, NotificationsOtherThanClicksChangeNothing) {
  DialogHost host(owner, kModeApply, 0);
  host.result = 7;
  struct Answer {
    int id;
    int code;
    INT_PTR answer;
  };
  std::vector<Answer> answers;
  Marks marks = {};
  bool stillOpen = false;
  ModeCode modeBeforeOk = 0;
  OpenModeDialog(host, [&](HWND dialog) {
    // What the procedure itself answers, asked directly.
    for (int id : {1, 2, 3, 4}) {
      for (int code : {BN_DOUBLECLICKED, BN_SETFOCUS, BN_KILLFOCUS}) {
        answers.push_back({id, code, dissolveProc(dialog, WM_COMMAND, MAKEWPARAM(id, code),
                                                  reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)))});
      }
    }
    // And the same through the dialog, as the buttons send them.
    for (int id : {1, 2, 3, 4}) {
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_DOUBLECLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_SETFOCUS),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    marks = ReadMarks(dialog);
    stillOpen = IsWindowVisible(dialog) != 0;
    modeBeforeOk = host.parameters.mode;
    Click(dialog, IDOK);
  });
  for (const Answer& a : answers) {
    EXPECT_EQ(a.answer, 1) << "id " << a.id << " code " << a.code;
  }
  EXPECT_TRUE(stillOpen);
  EXPECT_FALSE(marks.analyze);
  EXPECT_TRUE(marks.apply);
  EXPECT_EQ(modeBeforeOk, kModeApply);
  EXPECT_EQ(host.result, 7);
}

TEST_F(UiTest, ProcedureAnswersForClicksAndOtherMessages) {
  DialogHost host(owner, kModeAnalyze, 0);
  INT_PTR modeClick = -1, unknownId = -1, paint = -1;
  OpenModeDialog(host, [&](HWND dialog) {
    modeClick = dissolveProc(dialog, WM_COMMAND, MAKEWPARAM(4, BN_CLICKED), 0);
    unknownId = dissolveProc(dialog, WM_COMMAND, MAKEWPARAM(99, BN_CLICKED), 0);
    paint = dissolveProc(dialog, WM_PAINT, 0, 0);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(modeClick, 0);
  EXPECT_EQ(unknownId, 1);
  EXPECT_EQ(paint, 0);
  EXPECT_EQ(host.parameters.mode, kModeApply);
}

// --- Placement ----------------------------------------------------------------

struct Placement {
  RECT owner;   // the owner's client rectangle on the screen
  RECT dialog;  // where the dialog landed
  int shift;    // caption-button width less a third: the dialog has no system menu
};

Placement OpenAndPlace(HWND owner) {
  Placement p = {};
  DialogHost host(owner, kModeAnalyze, 0);
  OpenModeDialog(host, [&](HWND dialog) {
    GetWindowRect(dialog, &p.dialog);
    Click(dialog, IDOK);
  });
  HWND reference = owner != nullptr ? owner : GetDesktopWindow();
  GetClientRect(reference, &p.owner);
  MapWindowPoints(reference, nullptr, reinterpret_cast<POINT*>(&p.owner), 2);
  const int c = GetSystemMetrics(SM_CXSIZE);
  p.shift = c - c / 3;
  return p;
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

TEST_F(UiTest, PlacementOverANarrowOwnerStartsLeftOfItsClientArea) {
  HWND narrow = MakeOwner(300, 200, 120, 400);
  Placement p = OpenAndPlace(narrow);
  DestroyWindow(narrow);
  ASSERT_LT(Width(p.owner), Width(p.dialog));
  EXPECT_EQ(p.dialog.left, p.owner.left - p.shift);
  EXPECT_EQ(p.dialog.top, p.owner.top + (Height(p.owner) - Height(p.dialog)) / 3);
}

TEST_F(UiTest, PlacementNearTheRightScreenEdgeEndsOnIt) {
  HWND nearEdge = MakeOwner(850, 100, 500, 500);
  Placement p = OpenAndPlace(nearEdge);
  DestroyWindow(nearEdge);
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(p.dialog.right, 1024);
  EXPECT_GE(p.dialog.left, 0);
}

TEST_F(UiTest, PlacementOnTheDesktopOfA1024By768Screen) {
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  Placement p = OpenAndPlace(nullptr);
  EXPECT_EQ(p.dialog.left, (1024 - Width(p.dialog)) / 2 - p.shift);
  EXPECT_EQ(p.dialog.top, (768 - Height(p.dialog)) / 3);
}

TEST_F(UiTest, PlacementOverAWideOwnerCentresItAThirdDown) {
  Placement p = OpenAndPlace(owner);
  EXPECT_EQ(p.dialog.left, p.owner.left + (Width(p.owner) - Width(p.dialog)) / 2 - p.shift);
  EXPECT_EQ(p.dialog.top, p.owner.top + (Height(p.owner) - Height(p.dialog)) / 3);
}

// --- The about box ----------------------------------------------------------------
// These run before any other test calls the entry point.

struct AboutSeen {
  std::string text;
  std::string caption;
  HWND owner = nullptr;
  bool informationIcon = false;
};

AboutSeen ShowAboutThroughEntryPoint(PlatformData* platform, std::intptr_t* data,
                                     std::int16_t* result) {
  AboutSeen seen;
  AboutRecord about = {platform};
  WithDriver(
      [&](HWND box) {
        char buffer[512] = {};
        GetDlgItemTextA(box, 0xFFFF, buffer, sizeof buffer);  // a message box's text
        seen.text = buffer;
        GetWindowTextA(box, buffer, sizeof buffer);
        seen.caption = buffer;
        seen.owner = GetWindow(box, GW_OWNER);
        HICON information = LoadIconA(nullptr, IDI_INFORMATION);
        for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
          if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) continue;
          HICON shown = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
          seen.informationIcon = shown == information;
        }
        const std::string shot = ArtifactsFolder();
        if (!shot.empty() && platform->hwnd != nullptr) {
          Sleep(300);
          SaveWindowBmp(box, shot + "\\about_box.bmp");
        }
        SendMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      },
      [&] {
        entryPoint(kSelectorAbout, &about, data, result);
        return 0;
      });
  return seen;
}

TEST_F(UiTest, AboutShowsTheTextWithAnEmptyCaptionOverTheHostWindow) {
  PlatformData platform = {owner};
  std::intptr_t data = 0;
  std::int16_t result = 1234;  // About leaves it as the host set it
  AboutSeen seen = ShowAboutThroughEntryPoint(&platform, &data, &result);
  EXPECT_EQ(seen.text.rfind("Orvane\n\nVersion 1.1 Release \n", 0), 0u) << seen.text;
  EXPECT_NE(seen.text.find("\nImage analysis module."), std::string::npos) << seen.text;
  EXPECT_EQ(seen.caption, "");
  EXPECT_TRUE(seen.informationIcon);
  EXPECT_EQ(seen.owner, owner);
  EXPECT_EQ(data, 0);  // no per-call block was made
  EXPECT_EQ(result, 1234);
}

TEST_F(UiTest, AboutWithoutAHostWindowIsUnowned) {
  PlatformData platform = {nullptr};
  std::intptr_t data = 0;
  std::int16_t result = -5;
  AboutSeen seen = ShowAboutThroughEntryPoint(&platform, &data, &result);
  EXPECT_EQ(seen.owner, nullptr);
  EXPECT_FALSE(seen.text.empty());
  EXPECT_EQ(result, -5);
}

// --- Through the entry point, as a host runs it -----------------------------------

TEST_F(UiTest, StartWithoutScriptingShowsTheDialog) {
  // No descriptor parameters, no advance-state callback: Start asks the user,
  // then runs no pass and empties the rectangles.
  PlatformData platform = {owner};
  FilterRecord record = {};
  record.platformData = &platform;
  record.imageRows = 4;
  record.imageColumns = 4;
  record.planes = 3;
  record.filterRect = {0, 0, 4, 4};
  record.inRect = {0, 0, 4, 4};
  std::intptr_t data = 0;
  std::int16_t result = 0;
  entryPoint(kSelectorParameters, &record, &data, &result);
  ASSERT_EQ(result, 0);
  ASSERT_NE(record.parameters, nullptr);

  auto start = [&](std::function<void(HWND)> act) {
    WithDriver(std::move(act), [&] {
      entryPoint(kSelectorStart, &record, &data, &result);
      return 0;
    });
  };

  HWND dialogOwner = nullptr;
  Marks marks = {};
  start([&](HWND dialog) {
    dialogOwner = GetWindow(dialog, GW_OWNER);
    marks = ReadMarks(dialog);
    Click(dialog, 4);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(dialogOwner, owner);
  EXPECT_TRUE(marks.analyze);  // a new block starts in Analyze
  EXPECT_EQ(result, 0);
  const auto* parameters = static_cast<const FilterParameters*>(*record.parameters);
  EXPECT_EQ(parameters->mode, kModeApply);
  EXPECT_EQ(parameters->showDialog, 0);
  EXPECT_EQ(record.inRect.bottom, 0);

  // Cancel in the next run: -128 and the mode of the opening.
  start([&](HWND dialog) {
    Click(dialog, 3);
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(result, kResultUserCancelled);
  EXPECT_EQ(parameters->mode, kModeApply);
}

}  // namespace
