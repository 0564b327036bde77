#include <stdexcept>

#include "platform/windows-win32.h"
#include "support/common/run_process.h"

namespace kestrane {

namespace {

using platform::win32::Widen;

// One argument quoted the way the C runtime splits a command line: a
// backslash run is doubled before a quote it precedes.
std::wstring QuoteArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

std::wstring NameOf(const std::wstring& entry) {
  // "=C:=C:\dir" entries keep their leading "=".
  return entry.substr(0, entry.find(L'=', 1));
}

// The test's environment with |extra| added or replacing, as one block.
std::wstring EnvironmentBlock(const std::vector<std::string>& extra) {
  std::vector<std::wstring> added;
  for (const std::string& entry : extra) added.push_back(Widen(entry));
  std::wstring block;
  wchar_t* strings = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry != nullptr && *entry != 0;
       entry += std::wcslen(entry) + 1) {
    const std::wstring text(entry);
    bool replaced = false;
    for (const std::wstring& x : added) {
      if (_wcsicmp(NameOf(x).c_str(), NameOf(text).c_str()) == 0) replaced = true;
    }
    if (!replaced) block += text + L'\0';
  }
  if (strings != nullptr) ::FreeEnvironmentStringsW(strings);
  for (const std::wstring& x : added) block += x + L'\0';
  return block + L'\0';
}

// Moves what |pipe| holds now into |sink|, without waiting for more.
void TakeAvailable(HANDLE pipe, std::string* sink) {
  char buffer[65536];
  DWORD available = 0;
  while (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    DWORD got = 0;
    const DWORD want = available < sizeof(buffer) ? available : sizeof(buffer);
    if (!::ReadFile(pipe, buffer, want, &got, nullptr) || got == 0) return;
    sink->append(buffer, got);
  }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
  return RunProcessIn(std::string(), arguments, environment);
}

ProcessResult RunProcessIn(const std::string& working_directory,
                           const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  if (!::CreatePipe(&out_read, &out_write, &inherit, 0)) throw std::runtime_error("pipe failed");
  if (!::CreatePipe(&err_read, &err_write, &inherit, 0)) throw std::runtime_error("pipe failed");
  ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE nothing = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);

  std::wstring command_line;
  for (const std::string& argument : arguments) {
    if (!command_line.empty()) command_line += L' ';
    command_line += QuoteArgument(Widen(argument));
  }
  std::wstring block = EnvironmentBlock(environment);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process = {};
  const std::wstring directory = Widen(working_directory);
  const std::wstring program = Widen(arguments[0]);
  // Wine now and then fails to start a process while many others start.
  bool started = false;
  DWORD error = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) ::Sleep(200);
    started =
        ::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                         CREATE_UNICODE_ENVIRONMENT, block.data(),
                         directory.empty() ? nullptr : directory.c_str(), &startup, &process) != 0;
    if (!started) error = ::GetLastError();
  }
  ::CloseHandle(out_write);
  ::CloseHandle(err_write);
  if (nothing != INVALID_HANDLE_VALUE) ::CloseHandle(nothing);
  if (!started) {
    ::CloseHandle(out_read);
    ::CloseHandle(err_read);
    throw std::runtime_error("cannot start " + arguments[0] + " (error " + std::to_string(error) +
                             ")");
  }

  // The pipes are read while the child runs and emptied once it has ended;
  // their end of file is not awaited, since a process the child started
  // (Wine starts some of its own) may hold their other ends open.
  ProcessResult result;
  while (::WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {
    TakeAvailable(out_read, &result.out);
    TakeAvailable(err_read, &result.err);
  }
  TakeAvailable(out_read, &result.out);
  TakeAvailable(err_read, &result.err);
  ::CloseHandle(out_read);
  ::CloseHandle(err_read);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // An exit status reaches a shell as its low byte; a status of the
  // system's error range (0xC0000005, an access violation) is no exit.
  result.status = (code & 0xF0000000u) == 0xC0000000u ? -1 : static_cast<int>(code & 0xFF);
  return result;
}

}  // namespace kestrane
