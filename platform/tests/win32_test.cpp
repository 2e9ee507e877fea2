// What only the Windows operations do: adoption of real handles, overlapped
// transfers on a named pipe and their cancellation, the process heap and
// thread start-up.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/channel.h"
#include "platform/heap/process_heap.h"
#include "platform/tests/entry_outcome.h"
#include "platform/threads/threads.h"
#include "platform/win32/handle.h"
#include "platform/win_stream.h"

namespace platform {
namespace {

using WidgetHelper::WinStream;
using win32::UniqueHandle;

// A fresh named pipe: the server end, and the client end opened for
// overlapped I/O as the client hands it to the helper.
struct PipePair {
  UniqueHandle server, client;
  // buffer is the size asked for in each direction; a small one makes a large write block until
  // the other side reads.
  explicit PipePair(DWORD mode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE, DWORD buffer = 65536) {
    // Together with the process id this keeps names apart, both between pipes of one run and
    // between test processes running at once.
    static std::atomic<int> counter{0};
    const std::wstring name = L"\\\\.\\pipe\\quillmar-platform-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(counter++);
    *server.out() = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                     mode | PIPE_WAIT, 1, buffer, buffer, 0, nullptr);
    EXPECT_TRUE(server);
    // TRUE makes the client handle inheritable, the state from which the adoption test starts.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    *client.out() = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherit, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    EXPECT_TRUE(client);
  }
};

// Gives the handle's value as decimal text, the form in which adopt_channel takes it.
std::string text_of(HANDLE h) { return std::to_string(win32::from_handle(h)); }

// The query fails for a closed handle. Windows may reuse a handle value, so the answer is
// meaningful only soon after the close.
bool handle_open(HANDLE h) {
  DWORD flags = 0;
  return GetHandleInformation(h, &flags) != FALSE;
}

// Blocking server-side transfers for the tests' side of the pipe.
bool server_write(HANDLE h, const void* data, DWORD n) {
  // The system uses this structure and the event until the transfer ends, so neither may go out of
  // scope before GetOverlappedResult has waited.
  OVERLAPPED o{};
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  o.hEvent = event.get();
  DWORD done = 0;
  // ERROR_IO_PENDING means that the transfer has started and will finish later; after another
  // error there is nothing to wait for.
  if (!WriteFile(h, data, n, nullptr, &o) && GetLastError() != ERROR_IO_PENDING) return false;
  // TRUE waits for the end of the transfer, and a write of fewer than n bytes counts as a failure.
  return GetOverlappedResult(h, &o, &done, TRUE) && done == n;
}

// Returns the bytes read, which may be fewer than n; 0 stands for a failure as well as for the
// closed end of the pipe.
DWORD server_read(HANDLE h, void* data, DWORD n) {
  OVERLAPPED o{};
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  o.hEvent = event.get();
  DWORD done = 0;
  if (!ReadFile(h, data, n, nullptr, &o) && GetLastError() != ERROR_IO_PENDING) return 0;
  return GetOverlappedResult(h, &o, &done, TRUE) ? done : 0;
}

TEST(Win32Channel, TakesTheClientEndOfAByteModePipeAndStopsItsInheritance) {
  PipePair p;
  DWORD flags = 0;
  ASSERT_TRUE(GetHandleInformation(p.client.get(), &flags));
  // Makes sure that the handle starts out inheritable, or the cleared flag checked after adoption
  // would prove nothing.
  ASSERT_NE(flags & HANDLE_FLAG_INHERIT, 0u);
  // The fixture gives the handle up, because the stream will close it and a second close could hit
  // a reused value.
  const HANDLE client = p.client.release();
  auto stream = adopt_channel(text_of(client));
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(GetHandleInformation(client, &flags));
  EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
  stream.reset();
  EXPECT_FALSE(handle_open(client));  // the stream owned it
}

TEST(Win32Channel, RefusesAndClosesEveryOtherKind) {
  PipePair message(PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE);
  PipePair server_end;
  wchar_t folder[MAX_PATH], path[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
  ASSERT_NE(GetTempFileNameW(folder, L"qmt", 0, path), 0u);
  // GetTempFileNameW has already created the file, so it is opened as existing; it disappears when
  // adopt_channel closes this only handle.
  const HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The released handles have no other owner, so adopt_channel has to close them even though it
  // refuses them.
  const HANDLE refused[] = {file, message.client.release(), server_end.server.release()};
  for (HANDLE h : refused) {
    EXPECT_EQ(adopt_channel(text_of(h)), nullptr) << text_of(h);
    EXPECT_FALSE(handle_open(h)) << text_of(h);
  }
  // A value that names no handle, and the pseudo-handles, are refused too.
  for (const char* text : {"1234567890", "18446744073709551615", "18446744073709551614", "18446744073709551612"})
    EXPECT_EQ(adopt_channel(text), nullptr) << text;
  EXPECT_TRUE(handle_open(GetCurrentProcess()));
}

// Moves the client end into a stream and leaves the server end with p. A failed adoption is
// reported here, but the null is still returned to the caller.
std::unique_ptr<WinStream> stream_over(PipePair& p) {
  auto stream = adopt_channel(text_of(p.client.release()));
  EXPECT_NE(stream, nullptr);
  return stream;
}

TEST(Win32Stream, ReadsAndWritesBothWaysAndSeesTheEnd) {
  PipePair p;
  auto stream = stream_over(p);
  ASSERT_TRUE(server_write(p.server.get(), "abc", 3));
  std::uint8_t buffer[16];
  EXPECT_EQ(stream->read(buffer, sizeof buffer), 3u);
  EXPECT_TRUE(stream->write(reinterpret_cast<const std::uint8_t*>("xyz"), 3));
  char got[3];
  EXPECT_EQ(server_read(p.server.get(), got, 3), 3u);
  EXPECT_EQ(std::string(got, 3), "xyz");
  // Closing the server end breaks the pipe, so the read reports the end and the write fails.
  p.server.reset();  // the client went away
  EXPECT_EQ(stream->read(buffer, sizeof buffer), 0u);
  EXPECT_FALSE(stream->write(buffer, 1));
}

// The pipe takes the write as the reader drains it; the shared logic's loop
// over partial writes is driven by the fake table.
TEST(Win32Stream, AWriteFarLargerThanThePipeCompletes) {
  // With buffers of 4096 bytes against 1 MiB of data, the write depends on the drain thread, which
  // takes at most 1000 bytes at a time.
  PipePair p(PIPE_TYPE_BYTE | PIPE_READMODE_BYTE, 4096);
  auto stream = stream_over(p);
  const std::vector<std::uint8_t> data(1 << 20, 0x5A);
  std::thread drain([&] {
    std::size_t total = 0;
    std::vector<char> buffer(1000);
    while (total < data.size()) {
      const DWORD n = server_read(p.server.get(), buffer.data(), static_cast<DWORD>(buffer.size()));
      // A count of 0 would repeat for ever on a broken pipe, so it ends the loop and leaves the
      // total check to fail.
      if (n == 0) break;
      total += n;
    }
    EXPECT_EQ(total, data.size());
  });
  EXPECT_TRUE(stream->write(data.data(), data.size()));
  drain.join();
}

TEST(Win32Stream, ShutdownWakesABlockedReadAndWriteAndCancelsThem) {
  PipePair p(PIPE_TYPE_BYTE | PIPE_READMODE_BYTE, 4096);
  auto stream = stream_over(p);
  std::atomic<int> done{0};
  std::thread reader([&] {
    std::uint8_t b[8];
    // The server has sent nothing, so this read can return only through the shutdown, and then
    // with 0.
    EXPECT_EQ(stream->read(b, 8), 0u);
    ++done;
  });
  std::thread writer([&] {
    const std::vector<std::uint8_t> data(1 << 20, 1);  // far more than the pipe holds
    EXPECT_FALSE(stream->write(data.data(), data.size()));
    ++done;
  });
  // Time for both threads to block inside their transfers; the check of done then shows that
  // neither has finished.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(done, 0);
  // Must precede the joins, since nothing else in this test would wake the two threads.
  stream->shutdown();
  reader.join();
  writer.join();
  // The cancelled read took nothing: the bytes sent now are still there for
  // the pipe's next reader, and the closed stream reads nothing.
  ASSERT_TRUE(server_write(p.server.get(), "abc", 3));
  std::uint8_t b[8];
  EXPECT_EQ(stream->read(b, 8), 0u);
  EXPECT_FALSE(stream->write(b, 1));
}

TEST(Win32Entry, ACleanCloseExitsZeroSilently) {
  PipePair p;
  const HANDLE client = p.client.release();
  // The server end goes away before the entry runs, so its read finds the end at once.
  p.server.reset();
  const Outcome r = run({text_of(client)});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(handle_open(client));
}

TEST(Win32Heap, TheProcessHeapTable) {
  const ProcessHeapApi& heap = system_process_heap();
  ProcessHeap* h = heap.get_process_heap();
  ASSERT_NE(h, nullptr);
  // The second argument asks for zeroed memory, which the loop below checks byte by byte.
  auto* zeroed = static_cast<std::uint8_t*>(heap.heap_alloc(h, true, 100));
  ASSERT_NE(zeroed, nullptr);
  // 16 bytes is the alignment that heap blocks have on 64-bit Windows.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(zeroed) % 16, 0u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(zeroed[i], 0) << i;
  // Marks the last byte of the old block, which has to survive the growth to 1 MiB.
  zeroed[99] = 7;
  auto* grown = static_cast<std::uint8_t*>(heap.heap_realloc(h, zeroed, 1 << 20));
  // From here only grown may be used, since a successful reallocation can move the block and end
  // the old pointer's life.
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown[99], 7);
  // Too large: null, and the block is untouched.
  EXPECT_EQ(heap.heap_realloc(h, grown, ~std::size_t{0} - 4096), nullptr);
  EXPECT_EQ(grown[99], 7);
  EXPECT_TRUE(heap.heap_free(h, grown));
  // A null heap is answered with null and false, so these calls never reach a real block.
  EXPECT_EQ(heap.heap_alloc(nullptr, false, 8), nullptr);
  EXPECT_FALSE(heap.heap_free(nullptr, nullptr));
  // A request for 0 bytes still gives a block of its own, distinct from the null of a failure, and
  // it has to be freed.
  void* empty = heap.heap_alloc(h, false, 0);
  EXPECT_NE(empty, nullptr);
  EXPECT_TRUE(heap.heap_free(h, empty));
}

// Counts the thread bodies that ran. It is global because those bodies capture nothing and are
// started with a null argument.
std::atomic<int> g_started{0};

TEST(Win32Threads, StartJoinAndAFailedStart) {
  const ThreadApi& api = system_thread_api();
  ThreadHandle handle = 0;
  ASSERT_EQ(api.create_thread(kScriptThreadStack, "widget.sandbox", [](void*) { ++g_started; }, nullptr, &handle), 0);
  // After the join the thread has finished, so the count can be read without a race.
  api.join_thread(handle);
  EXPECT_EQ(g_started, 1);
  // A reservation no address space holds: the system's error, and nothing runs.
  ThreadHandle none = 0;
  // Shifting the all-ones size right by one gives 2^63 - 1 bytes in 64 bits. The start must fail
  // with a nonzero error and leave both the handle and the counter as they were.
  EXPECT_NE(api.create_thread(~std::size_t{0} >> 1, "x", [](void*) { ++g_started; }, nullptr, &none), 0);
  EXPECT_EQ(none, 0u);
  EXPECT_EQ(g_started, 1);
  EXPECT_FALSE(api.error_text(ERROR_ACCESS_DENIED).empty());
}

TEST(Win32Threads, AddressWaitsWakeAndTimeOut) {
  const ThreadApi& api = system_thread_api();
  std::atomic<std::uint32_t> word{0};
  const MonotonicInstant before = api.monotonic_now();
  // The word still holds 0, the value compared against, and nobody wakes it, so only the time
  // limit ends this wait.
  api.wait_on_address(&word, 0, 30);  // times out
  const MonotonicInstant after = api.monotonic_now();
  EXPECT_GT(after, before);
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The store comes before the wake: a waiter woken first could read 0 again and go back to
    // sleep with no further wake to come. The waiting loop reads the word after each return, so an
    // early return does no harm.
    word = 1;
    api.wake_by_address_single(&word);
  });
  while (word.load() == 0) api.wait_on_address(&word, 0, kWaitForever);
  waker.join();
  EXPECT_EQ(word.load(), 1u);
}

}  // namespace
}  // namespace platform
