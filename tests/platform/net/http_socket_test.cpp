// platform/net/: the HTTP client: addresses, headers, and the socket's downloads and errors.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <limits>
#include <mutex>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/net/host_lookup.h"
#include "platform/net/http_socket.h"
#include "platform/process/process.h"
#include "platform/runtime/runtime.h"
#include "tests/full_disk.h"
#include "tests/own_process.h"

namespace {

// Spins the event loop in slices of at most 5 ms until done holds or ms pass. It then checks done
// once more, so a condition met right at the deadline still counts.
bool WaitFor(const std::function<bool()>& done, int ms = 4000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// A condition that never holds just lets queued events and timers run for ms.
void RunLoopFor(int ms) { WaitFor([] { return false; }, ms); }

// Returns a marker for an unreadable file, so a missing file never compares equal to any expected
// content, including the empty string.
std::string ReadFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
  return f.readAll().toStdString();
}

// Stands in for the window whose handlers the socket runs; keeps every event in order.
struct SocketOwner : fw::Object {
  // Declares ClassHandle, whose definition follows the struct.
  FW_CLASS_HANDLE()
  struct Piece {
    // The received count and announced total exactly as passed to the ReceiveProgress handler.
    std::int32_t received, total;
    std::string data;
  };
  std::vector<Piece> progress;
  std::vector<std::int32_t> errors;
  int completions = 0;
  std::string url;
  // Stays -1 until Done runs, so status 0 from a download that got no headers can be told apart.
  std::int32_t status = -1;
  fw::Ref<fw::InternetHeaders> headers;
  fw::Ref<fw::FolderItem> file;
  // Read inside Done, so the test sees what the file held at the moment the event ran.
  std::string fileAtCompletion;

  std::function<void()> duringProgress;  // what the handler does besides taking note
  // depth counts nested Progress calls and deepest keeps the maximum, so deepest above 1 means an
  // event was raised while a handler was still running.
  int depth = 0, deepest = 0;

  void Progress(std::int32_t received, std::int32_t total, const std::string& data) {
    progress.push_back({received, total, data});
    deepest = std::max(deepest, ++depth);
    if (duringProgress) duringProgress();
    --depth;
  }
  void Failed(std::int32_t code) { errors.push_back(code); }
  void Done(const std::string& u, std::int32_t s, const fw::Ref<fw::InternetHeaders>& h,
            const fw::Ref<fw::FolderItem>& f) {
    ++completions;
    url = u;
    status = s;
    headers = h;
    file = f;
    fileAtCompletion = f ? ReadFile(f->AbsolutePath()) : "";
  }
  std::string Body() const {
    std::string all;
    for (const auto& p : progress) all += p.data;
    return all;
  }
  // All events of every kind, used to check that nothing beyond the expected ones was raised.
  int Events() const {
    return static_cast<int>(progress.size() + errors.size()) + completions;
  }
};

// Registers the class on first use and returns the registered record afterwards. Slots follow the
// order of Add: Progress 0, Failed 1, Done 2, which NewSocket relies on.
const fw::ClassRecord& SocketOwner::ClassHandle() {
  if (auto* c = fw::FindClass("SocketOwner")) return *c;
  using O = SocketOwner;
  return fw::ClassBuilder("SocketOwner", nullptr)
      .Allocator([] { return new O; })
      .Add("Progress", {"Int32", "Int32", "String"}, "", fw::Method<&O::Progress>())
      .Add("Failed", {"Int32"}, "", fw::Method<&O::Failed>())
      .Add("Done", {"String", "Int32", "InternetHeaders", "FolderItem"}, "", fw::Method<&O::Done>())
      .Register();
}

// A function-local static, so the Window method and the fixture share one owner; SetUp and Forget
// replace it.
fw::Ref<SocketOwner>& Owner() {
  static fw::Ref<SocketOwner> owner;
  return owner;
}

// A socket of a window, as the program's own socket class makes it.
const fw::ClassRecord& WindowSocketClass() {
  // Derives from HTTPSocket, adds a Window method returning the current owner and declares the
  // _PaneChild interface. Registered once and found by name afterwards.
  if (auto* c = fw::FindClass("TestWindowSocket")) return *c;
  return fw::ClassBuilder("TestWindowSocket", &fw::HTTPSocket::ClassHandle())
      .Add("Window", {}, "Window",
           [](fw::Object&, std::span<const fw::Value>) -> fw::Value {
             return fw::ToValue(Owner());
           })
      .Interface("_PaneChild")
      .Register();
}

// A one-connection web server on 127.0.0.1: reads the request up to its empty line, then
// writes the reply pieces `gapMs` apart (so the client reads them separately) and closes,
// unless told to hold the connection open.
struct TestServer {
  QTcpServer server;
  // Every byte the client sent, over all reads.
  QByteArray request;
  // Counts accepted connections, so tests can check that nothing was sent.
  int connections = 0;
  // Set when the server's end of the connection reports it is disconnected.
  bool peerGone = false;
  bool resetOnClose = false;  // close with RST rather than FIN

  TestServer(std::vector<QByteArray> pieces, bool close = true, int gapMs = 50,
             const QHostAddress& host = QHostAddress::LocalHost) {
    // Throws when the address cannot be listened on; the IPv6 test catches this to skip.
    if (!server.listen(host)) throw std::runtime_error("cannot listen");
    QObject::connect(&server, &QTcpServer::newConnection, [=, this] {
      QTcpSocket* peer = server.nextPendingConnection();
      ++connections;
      QObject::connect(peer, &QTcpSocket::disconnected, [this] { peerGone = true; });
      QObject::connect(peer, &QTcpSocket::readyRead, [=, this] {
        // complete is taken before appending, so the reply is scheduled exactly once, on the read
        // that first brings the empty line. Later reads only add to request.
        const bool complete = request.contains("\r\n\r\n");
        request += peer->readAll();
        if (complete || !request.contains("\r\n\r\n")) return;
        for (std::size_t i = 0; i < pieces.size(); ++i)
          QTimer::singleShot(static_cast<int>(gapMs * i), peer,
                             [peer, piece = pieces[i]] { peer->write(piece); });
        if (close)
          QTimer::singleShot(static_cast<int>(gapMs * pieces.size()), peer, [this, peer] {
            if (resetOnClose) {
              // SO_LINGER with a zero timeout makes the close send a reset instead of an orderly
              // end.
              const linger abortive{1, 0};
              ::setsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                           &abortive, sizeof abortive);
            }
            peer->disconnectFromHost();
          });
      });
    });
  }
  // Host and port as the client writes them in its Host header.
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(server.serverPort()); }
  std::string Url(const std::string& path) const { return "http://" + HostPort() + path; }
};

// The name server of the tests: "localhost" is 127.0.0.1, "hang.test" answers only once
// released, every other name is unknown. No query leaves the process.
struct FakeNames {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  std::atomic<int> calls = 0;

  // The wait releases the mutex, so Release can take it. calls counts every lookup, including
  // those still waiting.
  std::vector<std::string> Resolve(const std::string& host) {
    std::unique_lock lock(mutex);
    ++calls;
    // Only "hang.test" waits; every other name returns at once.
    changed.wait(lock, [&] { return released || host != "hang.test"; });
    return host == "localhost" ? std::vector<std::string>{"127.0.0.1"} : std::vector<std::string>{};
  }
  void Release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

// Each test installs the fake resolver and puts the previous one back in TearDown.
struct HttpSocketTest : ::testing::Test {
  QTemporaryDir dir;
  fw::Ref<fw::HTTPSocket> socket;
  fw::Ref<fw::FolderItem> file;
  // Captured by value in the resolver, so a lookup still waiting after the fixture is gone keeps
  // the fake alive.
  std::shared_ptr<FakeNames> names = std::make_shared<FakeNames>();
  fw::HostResolver systemResolver;

  void SetUp() override {
    // SetHostResolver returns the resolver it replaces, which is kept here.
    systemResolver = fw::SetHostResolver([names = names](const std::string& host) {
      return names->Resolve(host);
    });
    Owner() = fw::MakeRef<SocketOwner>();
    socket = NewSocket();
    // The target does not exist yet and sits in the temporary directory.
    file = fw::MakeRef<fw::FolderItem>(Path("capture.jpg"));
  }
  // The socket goes first, then the owner. Releasing the fake names lets any lookup still waiting
  // on "hang.test" return before the previous resolver is restored.
  void TearDown() override {
    socket.Reset();
    Owner().Reset();
    names->Release();
    fw::SetHostResolver(systemResolver);
  }
  static fw::Ref<fw::HTTPSocket> NewSocket() {
    // Made by the runtime from the derived class record, so the socket has the Window method.
    auto s = fw::Cast<fw::HTTPSocket>(fw::RuntimeNewObject(WindowSocketClass()));
    const auto& owner = SocketOwner::ClassHandle();
    // Slots 0, 1 and 2 are Progress, Failed and Done in the order SocketOwner::ClassHandle adds
    // them.
    s->InstallHandler("ReceiveProgress", &owner.Slot(0));
    s->InstallHandler("Error", &owner.Slot(1));
    s->InstallHandler("DownloadComplete", &owner.Slot(2));
    return s;
  }
  // Forgets the events so far, for the next download of the same test.
  void Forget() { Owner() = fw::MakeRef<SocketOwner>(); }
  std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
  // The current owner, which after Forget is a new one.
  SocketOwner& R() { return *Owner(); }
  bool Completed() { return R().completions > 0; }
};

// The exact bytes the socket sends: an HTTP/1.0 GET with Host, Accept and Accept-Language, then
// the empty line. Tests compare the whole request to it.
std::string ExpectedRequest(const std::string& target, const std::string& host) {
  return "GET " + target + " HTTP/1.0\r\nHost: " + host +
         "\r\nAccept: */*\r\nAccept-Language: en\r\n\r\n";
}

// Without a port, 80 is used and left out of the Host header, while a given port goes into it. The
// query stays in the path and the fragment is dropped. An IPv6 host loses its brackets in host but
// keeps them in the header.
TEST(HttpAddress, HostPortAndPathAsAGetSendsThem) {
  auto a = fw::ParseHttpAddress("http://cam.example.org/img/live.jpg?size=2");
  EXPECT_EQ(a.host, "cam.example.org");
  EXPECT_EQ(a.port, 80);
  EXPECT_EQ(a.hostHeader, "cam.example.org");
  EXPECT_EQ(a.path, "/img/live.jpg?size=2");
  EXPECT_EQ(a.error, 0);

  // No scheme is taken as http, and no path as "/".
  a = fw::ParseHttpAddress("cam.example.org");
  EXPECT_EQ(a.host, "cam.example.org");
  EXPECT_EQ(a.path, "/");

  a = fw::ParseHttpAddress("http://cam:8080");
  EXPECT_EQ(a.host, "cam");
  EXPECT_EQ(a.port, 8080);
  EXPECT_EQ(a.hostHeader, "cam:8080");
  EXPECT_EQ(a.path, "/");

  a = fw::ParseHttpAddress("http://[::1]:81/x#top");
  EXPECT_EQ(a.host, "::1");
  EXPECT_EQ(a.port, 81);
  EXPECT_EQ(a.hostHeader, "[::1]:81");
  EXPECT_EQ(a.path, "/x");
}

TEST(HttpAddress, UnsafeOrUnusableAddresses) {
  // Blanks and line breaks would split the request line or add headers of their own.
  auto a = fw::ParseHttpAddress("http://cam/a b\r\nX-Evil: 1");
  // The space becomes %20, CR %0D and LF %0A, while the colon is left as it is.
  EXPECT_EQ(a.path, "/a%20b%0D%0AX-Evil:%201");
  EXPECT_EQ(a.error, 0);
  // A space in the host, port 99999 above 65535, a letter in the port, an empty host and empty
  // input each set error.
  EXPECT_NE(fw::ParseHttpAddress("http://ca m/").error, 0);
  EXPECT_NE(fw::ParseHttpAddress("http://cam:99999/").error, 0);
  EXPECT_NE(fw::ParseHttpAddress("http://cam:8o/").error, 0);
  EXPECT_NE(fw::ParseHttpAddress("http:///path").error, 0);
  EXPECT_NE(fw::ParseHttpAddress("").error, 0);
}

TEST(InternetHeaders, OrderedAndFoundIgnoringCase) {
  // Four entries remain. The continuation line starting with spaces joins the previous value with
  // one space, the line without a colon is dropped, and the two Set-Cookie lines stay separate.
  auto h = fw::InternetHeaders::Parse(
      "Content-Type: image/jpeg\r\nX-Long: one\r\n  two\r\nno colon here\r\nset-cookie: a\r\n"
      "Set-Cookie: b\r\n");
  ASSERT_EQ(h->Count(), 4);
  EXPECT_EQ(h->Name(0), "Content-Type");
  EXPECT_EQ(h->Value(1), "one two");
  EXPECT_EQ(h->Value("CONTENT-type"), "image/jpeg");
  EXPECT_EQ(h->Value("Set-Cookie"), "a");  // the first of that name
  EXPECT_EQ(h->Value("Missing"), "");
  // Index 4 is one past the last of the four entries.
  EXPECT_THROW(h->Name(4), fw::OutOfBoundsException);
  // SetHeader matches the name regardless of case and leaves a single entry for it, so the count
  // drops from 4 to 3.
  h->SetHeader("SET-COOKIE", "c");
  EXPECT_EQ(h->Count(), 3);
  EXPECT_EQ(h->Value("set-cookie"), "c");
  EXPECT_EQ(fw::FromValue<std::string>(fw::Call(*h, "Value", std::string("x-long"))), "one two");
}

TEST(HttpSocketClass, TableInterfacesAndProperties) {
  const auto& c = fw::HTTPSocket::ClassHandle();
  // SlotOf returns a non-negative slot when a method with those parameter types exists.
  EXPECT_GE(c.SlotOf("Constructor", {}), 0);
  EXPECT_GE(c.SlotOf("Get", {"String", "FolderItem"}), 0);
  for (const char* i : {"Readable", "Writeable", "_SOAPSocket"}) EXPECT_TRUE(c.Answers(i)) << i;
  for (const char* p : {"Address", "Port", "yield", "LastErrorCode"})
    EXPECT_TRUE(c.FindProperty(p)) << p;
  auto socket = fw::RuntimeNewObject(c);
  fw::Invoke(*socket, "Constructor");
  // Listen exists but is not supported by this socket.
  EXPECT_THROW(fw::Invoke(*socket, "Listen"), fw::UnsupportedOperationException);
  // LastErrorCode is read-only.
  EXPECT_THROW(c.FindProperty("LastErrorCode")->set(*socket, std::int32_t{3}),
               fw::UnsupportedOperationException);
}

TEST_F(HttpSocketTest, SendsThePlainGetAndStreamsTheBodyIntoTheFile) {
  TestServer server({"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nX-Cam: 7\r\n\r\n", "01234",
                     "56789"});
  const std::string url = server.Url("/cam/image.jpg?x=1");
  socket->Get(url, file);
  // Get only starts the work; every event comes later from the loop.
  EXPECT_EQ(R().Events(), 0) << "Get returns before anything arrives";
  ASSERT_TRUE(WaitFor([&] { return Completed(); }));

  // The path and query go out as given, and the Host header carries the port.
  EXPECT_EQ(server.request.toStdString(), ExpectedRequest("/cam/image.jpg?x=1", server.HostPort()));
  ASSERT_EQ(R().progress.size(), 3u);
  EXPECT_EQ(R().progress[0].received, 0);  // the header block came alone
  EXPECT_EQ(R().progress[0].data, "");
  EXPECT_EQ(R().progress[1].received, 5);
  EXPECT_EQ(R().progress[2].received, 10);
  // Every event carries the total from Content-Length, 10.
  for (const auto& p : R().progress) EXPECT_EQ(p.total, 10);
  EXPECT_EQ(R().Body(), "0123456789");

  EXPECT_EQ(R().completions, 1);
  EXPECT_EQ(R().url, url);
  EXPECT_EQ(R().status, 200);
  ASSERT_TRUE(R().headers);
  EXPECT_EQ(R().headers->Value("x-cam"), "7");
  // Done passes back the very FolderItem the caller gave.
  EXPECT_EQ(R().file.Get(), file.Get());
  EXPECT_EQ(R().fileAtCompletion, "0123456789") << "flushed and closed before the event";
  EXPECT_TRUE(R().errors.empty());
  EXPECT_EQ(socket->LastErrorCode(), 0);
}

TEST_F(HttpSocketTest, AnAddressWithoutSchemeOrPathAsksForTheRoot) {
  TestServer server({"HTTP/1.0 200 OK\r\n\r\n"});
  // A bare host:port is requested as "/".
  socket->Get(server.HostPort(), file);
  ASSERT_TRUE(WaitFor([&] { return Completed(); }));
  EXPECT_EQ(server.request.toStdString(), ExpectedRequest("/", server.HostPort()));
}

TEST_F(HttpSocketTest, BareLineFeedsEndTheHeadersAndNoLengthGivesTotalZero) {
  TestServer server({"HTTP/1.0 404 Not Found\nServer: test\n\nnot here", " at all"});
  socket->Get(server.Url("/missing.jpg"), file);
  ASSERT_TRUE(WaitFor([&] { return Completed(); }));
  EXPECT_EQ(R().status, 404);
  ASSERT_TRUE(R().headers);
  EXPECT_EQ(R().headers->Value("server"), "test");
  ASSERT_EQ(R().progress.size(), 2u);
  EXPECT_EQ(R().progress[0].data, "not here");  // the piece that came with the headers
  // received counts body bytes only: 8 for "not here".
  EXPECT_EQ(R().progress[0].received, 8);
  for (const auto& p : R().progress) EXPECT_EQ(p.total, 0);
  EXPECT_EQ(R().fileAtCompletion, "not here at all");
}

// 5000000000 does not fit the Int32 total, so it is pinned at 2147483647. The header name matches
// regardless of case.
TEST_F(HttpSocketTest, ALengthBeyondInt32IsClamped) {
  TestServer server({"HTTP/1.0 200 OK\r\ncontent-LENGTH: 5000000000\r\n\r\nab"});
  socket->Get(server.Url("/"), file);
  ASSERT_TRUE(WaitFor([&] { return Completed(); }));
  ASSERT_FALSE(R().progress.empty());
  EXPECT_EQ(R().progress[0].total, std::numeric_limits<std::int32_t>::max());
}

// Every progress event carries at most 64 KiB, and received is the running sum of the pieces so
// far. So each count matches exactly what has been handed over.
TEST_F(HttpSocketTest, ALargeBodyArrivesInBoundedPieces) {
  const QByteArray body(3 * 1024 * 1024, 'x');
  TestServer server({"HTTP/1.0 200 OK\r\nContent-Length: 3145728\r\n\r\n", body});
  socket->Get(server.Url("/big"), file);
  ASSERT_TRUE(WaitFor([&] { return Completed(); }, 8000));
  std::int64_t sum = 0;
  for (const auto& p : R().progress) {
    EXPECT_LE(p.data.size(), 64u * 1024u);
    sum += static_cast<std::int64_t>(p.data.size());
    EXPECT_EQ(p.received, sum);
  }
  EXPECT_EQ(sum, body.size());
  // The file on disk holds the whole 3145728 bytes.
  EXPECT_EQ(QFileInfo(QString::fromStdString(file->AbsolutePath())).size(), body.size());
}

// A directory, and a path inside missing folders, cannot be prepared as the target. Get raises
// Error 1 itself before returning and connects nowhere; a null file throws instead.
TEST_F(HttpSocketTest, AFileThatCannotBePreparedFailsWithCodeOneInsideGet) {
  TestServer server({"HTTP/1.0 200 OK\r\n\r\n"});
  socket->Get(server.Url("/a"), fw::MakeRef<fw::FolderItem>(dir.path().toStdString()));
  EXPECT_EQ(R().errors, std::vector<std::int32_t>{1});
  EXPECT_EQ(socket->LastErrorCode(), 1);
  socket->Get(server.Url("/a"), fw::MakeRef<fw::FolderItem>(Path("no/such/folder/x.jpg")));
  EXPECT_EQ(R().errors, (std::vector<std::int32_t>{1, 1}));
  RunLoopFor(200);
  EXPECT_EQ(server.connections, 0) << "nothing is sent";
  EXPECT_EQ(R().Events(), 2);
  EXPECT_THROW(socket->Get(server.Url("/a"), nullptr), fw::NilObjectException);
}

// The probe is destroyed at the end of the block, so connecting to its free port is refused.
TEST_F(HttpSocketTest, ARefusedConnectionRaisesOnlyAnErrorFromTheLoop) {
  quint16 port = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    port = probe.serverPort();
  }  // nobody listens there now
  socket->Get("http://127.0.0.1:" + std::to_string(port) + "/", file);
  // Unlike a file error, a connection failure is never raised from within Get.
  EXPECT_TRUE(R().errors.empty());
  ASSERT_TRUE(WaitFor([&] { return !R().errors.empty(); }));
  // The code for a refused connection, also kept as LastErrorCode.
  EXPECT_EQ(R().errors[0], 111);
  EXPECT_EQ(socket->LastErrorCode(), 111);
  RunLoopFor(150);
  // Exactly one event: no Done follows the error.
  EXPECT_EQ(R().Events(), 1);
}

TEST_F(HttpSocketTest, AnUnusableAddressIsAnErrorFromTheLoop) {
  // The parse error for port 99999 comes from the loop as 22 rather than being thrown from Get.
  socket->Get("http://cam:99999/x.jpg", file);
  EXPECT_TRUE(R().errors.empty());
  ASSERT_TRUE(WaitFor([&] { return !R().errors.empty(); }));
  EXPECT_EQ(R().errors[0], 22);
  RunLoopFor(50);
  EXPECT_EQ(R().Events(), 1);
}

// Releasing the socket after Get and before the loop runs drops its pending error, so no handler
// runs.
TEST_F(HttpSocketTest, ASocketReleasedBeforeItsErrorIsDueReportsNothing) {
  socket->Get("http://cam:99999/x.jpg", file);
  socket.Reset();
  RunLoopFor(50);
  EXPECT_EQ(R().Events(), 0);
}

// A listener that never accepts, with its accept queue full: further connects hang in the
// handshake, as with a host that does not answer.
struct FullListener {
  int fd = -1;
  quint16 port = 0;
  std::vector<std::unique_ptr<QTcpSocket>> fillers;
  // listen with a backlog of 0 and three connects that are never accepted fill the queue, so later
  // connects get no answer.
  FullListener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    // Binding port 0 lets the system choose, and getsockname reads the chosen port back.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), size) != 0 || ::listen(fd, 0) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      throw std::runtime_error("cannot listen");
    port = ntohs(a.sin_port);
    for (int i = 0; i < 3; ++i) {
      fillers.push_back(std::make_unique<QTcpSocket>());
      fillers.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    // Lets the fillers' connects go through before any test socket connects.
    RunLoopFor(200);
  }
  ~FullListener() { ::close(fd); }
};

TEST_F(HttpSocketTest, AConnectThatHangsIsATimeoutError) {
  FullListener listener;
  // The first timeout applies to connecting and the second to silence once connected, so this hang
  // is ended after 300 ms.
  socket->SetTimeouts(300, 2000);
  socket->Get("http://127.0.0.1:" + std::to_string(listener.port) + "/", file);
  RunLoopFor(150);
  // Checked at 150 ms, half the connect timeout.
  EXPECT_TRUE(R().errors.empty()) << "not before the timeout";
  ASSERT_TRUE(WaitFor([&] { return !R().errors.empty(); }, 2000));
  // The code for a timeout.
  EXPECT_EQ(R().errors[0], 110);
  RunLoopFor(100);
  EXPECT_EQ(R().Events(), 1);
}

TEST_F(HttpSocketTest, ClosingBeforeTheHeadersCompleteEndsWithStatusZero) {
  {
    // Earlier content shows that Get empties the target when it starts.
    QFile old(QString::fromStdString(file->AbsolutePath()));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older capture");
  }
  // The reply stops in the middle of a header line, and the server then closes.
  TestServer server({"HTTP/1.0 200 OK\r\nConte"});
  socket->Get(server.Url("/a"), file);
  ASSERT_TRUE(WaitFor([&] { return Completed(); }));
  // The close before headers is a completion with status 0, not an error.
  EXPECT_EQ(R().status, 0);
  EXPECT_FALSE(R().headers);
  EXPECT_TRUE(R().progress.empty());
  EXPECT_EQ(R().fileAtCompletion, "") << "the file is emptied before connecting";
  EXPECT_TRUE(R().errors.empty());
}

TEST_F(HttpSocketTest, ClosingMidBodyCompletesWithWhatArrived) {
  // The server closes after 10 of the 100 announced bytes. The download still ends with Done and
  // status 200, not with an error.
  TestServer server({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"});
  socket->Get(server.Url("/a"), file);
  ASSERT_TRUE(WaitFor([&] { return Completed(); }));
  EXPECT_EQ(R().status, 200);
  EXPECT_EQ(R().fileAtCompletion, "0123456789");
  EXPECT_EQ(R().progress.back().received, 10);
  EXPECT_EQ(R().progress.back().total, 100);
  EXPECT_TRUE(R().errors.empty());
}

TEST_F(HttpSocketTest, ASilentConnectionIsEndedAfterTheIdleTimeout) {
  // The server keeps the connection open after "part".
  TestServer server({"HTTP/1.0 200 OK\r\n\r\npart"}, /*close=*/false);
  // A 300 ms idle timeout, with the connect timeout long enough not to matter.
  socket->SetTimeouts(2000, 300);
  socket->Get(server.Url("/slow"), file);
  ASSERT_TRUE(WaitFor([&] { return !R().progress.empty(); }));
  RunLoopFor(100);
  EXPECT_FALSE(Completed()) << "not before the timeout";
  ASSERT_TRUE(WaitFor([&] { return Completed(); }, 2000));
  EXPECT_EQ(R().fileAtCompletion, "part");
  // The socket closes its end when it gives up.
  EXPECT_TRUE(WaitFor([&] { return server.peerGone; }));
}

TEST_F(HttpSocketTest, AnEndlessHeaderBlockIsNotBufferedForEver) {
  // A 100 KiB header line that never ends, on a connection the server keeps open. The download
  // still completes, with no headers and an empty file.
  TestServer server({"HTTP/1.0 200 OK\r\nX: " + QByteArray(100 * 1024, 'a')}, /*close=*/false);
  socket->Get(server.Url("/"), file);
  ASSERT_TRUE(WaitFor([&] { return Completed(); }));
  EXPECT_EQ(R().status, 0);
  EXPECT_FALSE(R().headers);
  EXPECT_EQ(R().fileAtCompletion, "");
}

TEST_F(HttpSocketTest, ANewGetSupersedesTheRunningDownload) {
  TestServer first({"HTTP/1.0 200 OK\r\n\r\nfirst"}, /*close=*/false);
  TestServer second({"HTTP/1.0 200 OK\r\n\r\nsecond"});
  socket->Get(first.Url("/one"), file);
  ASSERT_TRUE(WaitFor([&] { return !R().progress.empty(); }));
  auto other = fw::MakeRef<fw::FolderItem>(Path("second.jpg"));
  // The second Get closes the first download's file and connection before returning. The first
  // download never raises Done.
  socket->Get(second.Url("/two"), other);
  EXPECT_EQ(ReadFile(file->AbsolutePath()), "first") << "closed with what it held";
  ASSERT_TRUE(WaitFor([&] { return Completed(); }));
  RunLoopFor(100);
  EXPECT_EQ(R().completions, 1);
  EXPECT_EQ(R().url, second.Url("/two"));
  EXPECT_EQ(R().fileAtCompletion, "second");
  EXPECT_TRUE(first.peerGone) << "the earlier connection is closed";
  EXPECT_TRUE(R().errors.empty());
}

TEST_F(HttpSocketTest, ANewGetIntoTheSameFileStartsItAfresh) {
  TestServer first({"HTTP/1.0 200 OK\r\n\r\nold data"}, /*close=*/false);
  TestServer second({"HTTP/1.0 200 OK\r\n\r\nnew"});
  socket->Get(first.Url("/"), file);
  ASSERT_TRUE(WaitFor([&] { return !R().progress.empty(); }));
  // Into the same file, the second Get empties it again, so only "new" remains.
  socket->Get(second.Url("/"), file);
  ASSERT_TRUE(WaitFor([&] { return Completed(); }));
  EXPECT_EQ(R().fileAtCompletion, "new");
}

TEST_F(HttpSocketTest, AResetAfterTheHeadersCompletesWithWhatArrived) {
  TestServer server({"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n", "part"});
  // The connection ends with a reset after "part", and the download ends as if the close were
  // orderly.
  server.resetOnClose = true;
  socket->Get(server.Url("/a"), file);
  ASSERT_TRUE(WaitFor([&] { return Completed() || !R().errors.empty(); }));
  EXPECT_TRUE(R().errors.empty());
  EXPECT_EQ(R().status, 200);
  EXPECT_EQ(R().fileAtCompletion, "part");
}

TEST_F(HttpSocketTest, ARequestLargerThanTheSocketBuffersIsSentWhole) {
  // An 8 MiB Cookie header makes the request far larger than the socket buffers, so it goes out
  // over many writes.
  const std::string cookie(8 * 1024 * 1024, 'c');
  socket->SetRequestHeader("Cookie", cookie);
  TestServer server({"HTTP/1.0 200 OK\r\n\r\nok"});
  socket->Get(server.Url("/"), file);
  ASSERT_TRUE(WaitFor([&] { return Completed(); }, 8000));
  // The extra header comes after the standard ones, just before the empty line.
  EXPECT_TRUE(server.request.endsWith("Cookie: " + QByteArray::fromStdString(cookie) + "\r\n\r\n"));
  EXPECT_EQ(R().fileAtCompletion, "ok");
}

// A handler that runs a loop of its own (a modal dialog, say) while more data comes in.
TEST_F(HttpSocketTest, AHandlerRunningItsOwnLoopIsNotReenteredNorSpunNorTimedOut) {
  // The idle timeout first expires while the handler runs and before more data has come; the
  // last piece comes after the handler is done.
  TestServer server({"HTTP/1.0 200 OK\r\n\r\nfirst", "second", "third", "fourth"}, true, 300);
  // A 250 ms idle timeout, shorter than both the 300 ms gap between pieces and the 750 ms the
  // handler takes.
  socket->SetTimeouts(2000, 250);
  double handlerCpuMs = -1;
  // Only the first progress event runs a nested loop for 750 ms. Pieces two and three arrive
  // during it, and the idle timeout would expire meanwhile.
  R().duringProgress = [&] {
    if (R().progress.size() != 1) return;
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    QEventLoop loop;
    QTimer::singleShot(750, &loop, &QEventLoop::quit);
    loop.exec();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    // This thread's processor time, in ms, spent in the nested loop; a socket that kept polling
    // held data would drive it up.
    handlerCpuMs = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
  };
  socket->Get(server.Url("/"), file);
  ASSERT_TRUE(WaitFor([&] { return Completed(); }));
  EXPECT_EQ(R().deepest, 1) << "no event while a handler runs";
  EXPECT_LT(handlerCpuMs, 150) << "waiting data must not keep the loop busy";
  EXPECT_EQ(R().Body(), "firstsecondthirdfourth")
      << "held data is neither lost nor taken for silence";
  EXPECT_EQ(R().fileAtCompletion, "firstsecondthirdfourth");
  EXPECT_TRUE(R().errors.empty());
}

TEST_F(HttpSocketTest, AnIPv6LiteralReachesTheServer) {
  std::unique_ptr<TestServer> server;
  try {
    server = std::make_unique<TestServer>(std::vector<QByteArray>{"HTTP/1.0 200 OK\r\n\r\nsix"},
                                          true, 50, QHostAddress::LocalHostIPv6);
  } catch (const std::runtime_error&) {
    // Without an IPv6 loopback there is nothing to listen on.
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  // The bracketed form is used both in the address and in the expected Host header.
  const std::string hostPort = "[::1]:" + std::to_string(server->server.serverPort());
  socket->Get("http://" + hostPort + "/v6", file);
  ASSERT_TRUE(WaitFor([&] { return Completed() || !R().errors.empty(); }));
  EXPECT_TRUE(R().errors.empty());
  EXPECT_EQ(server->request.toStdString(), ExpectedRequest("/v6", hostPort));
  EXPECT_EQ(R().fileAtCompletion, "six");
}

// Names are looked up away from the loop.
TEST_F(HttpSocketTest, AHostNameIsLookedUp) {
  TestServer server({"HTTP/1.0 200 OK\r\n\r\nnamed"});
  const std::string hostPort = "localhost:" + std::to_string(server.server.serverPort());
  socket->Get("http://" + hostPort + "/", file);
  ASSERT_TRUE(WaitFor([&] { return Completed() || !R().errors.empty(); }));
  EXPECT_TRUE(R().errors.empty());
  EXPECT_EQ(server.request.toStdString(), ExpectedRequest("/", hostPort));
  EXPECT_EQ(R().fileAtCompletion, "named");
  // One lookup for one download.
  EXPECT_EQ(names->calls, 1);
}

TEST_F(HttpSocketTest, AnUnknownHostIsErrorLookupFailed) {
  // An unknown name, for which the fake returns no address.
  socket->Get("http://camera.example/live.jpg", file);
  EXPECT_TRUE(R().errors.empty()) << "never from within Get";
  ASSERT_TRUE(WaitFor([&] { return !R().errors.empty(); }));
  // The code for a failed lookup.
  EXPECT_EQ(R().errors, std::vector<std::int32_t>{103});
  EXPECT_EQ(socket->LastErrorCode(), 103);
  RunLoopFor(100);
  EXPECT_EQ(R().Events(), 1);
  EXPECT_EQ(names->calls, 1);
}

// A lookup answered once its download is gone must not end or disturb what came after.
TEST_F(HttpSocketTest, ALookupAnsweredAfterItsDownloadWasSupersededIsIgnored) {
  // The first Get's lookup of hang.test is still waiting when the second Get replaces it. The
  // second download joins "late" and "r" into the file.
  TestServer server({"HTTP/1.0 200 OK\r\n\r\n", "late", "r"}, true, 150);
  socket->Get("http://hang.test/live.jpg", file);
  socket->Get(server.Url("/"), file);
  ASSERT_TRUE(WaitFor([&] { return Completed() || !R().errors.empty(); }));
  EXPECT_TRUE(R().errors.empty());
  EXPECT_EQ(R().fileAtCompletion, "later");
}

// Closed, then released: the answer has neither a download nor a socket to go to.
TEST_F(HttpSocketTest, ALookupAnsweredAfterItsSocketClosedOrWentIsIgnored) {
  const std::string unknown = "http://hang.test/live.jpg";
  socket->Get(unknown, file);
  // Close ends the first download while its lookup waits, and the second socket is released
  // outright. Release then answers both lookups, and no event may follow.
  socket->Close();
  RunLoopFor(300);
  socket->Get(unknown, file);
  socket.Reset();
  names->Release();
  RunLoopFor(300);
  EXPECT_EQ(R().Events(), 0);
}

// A name server that never answers holds a few lookup threads, no more, and every download
// still ends in time, also those whose lookup waits for a thread.
TEST_F(HttpSocketTest, HangingLookupsEndByTheConnectTimeoutAndHoldAFewThreadsAtMost) {
  // kLookupThreads + 2 sockets all look up hang.test, so two of them wait for a free lookup
  // thread.
  std::vector<fw::Ref<fw::HTTPSocket>> sockets(fw::kLookupThreads + 2);
  for (auto& s : sockets) {
    s = NewSocket();
    // The 400 ms connect timeout also covers the lookup, so every socket raises 110, the queued
    // ones included.
    s->SetTimeouts(400, 5000);
    s->Get("http://hang.test/", fw::MakeRef<fw::FolderItem>(Path("capture.jpg")));
  }
  ASSERT_TRUE(WaitFor([&] { return R().errors.size() == sockets.size(); }, 3000));
  EXPECT_EQ(R().errors, std::vector<std::int32_t>(sockets.size(), 110));
  // None has returned yet, so this many ran at once; the rest, cancelled, never run.
  names->Release();
  RunLoopFor(200);
  // Only kLookupThreads lookups ever reached Resolve; the queued ones were cancelled before a
  // thread took them.
  EXPECT_EQ(names->calls, fw::kLookupThreads);
  // One error event per socket and nothing after the lookups return.
  EXPECT_EQ(R().Events(), static_cast<int>(sockets.size()));
}

// A server that is never silent for long but never done: a byte every 50 ms, of the body or of
// the header block; or a host that never completes the handshake.
struct HttpDeadline : HttpSocketTest {
  void SetUp() override {
    HttpSocketTest::SetUp();
    // Both timeouts are 5000 ms, so only the 500 ms deadline can end these downloads.
    socket->SetTimeouts(5000, 5000);
    socket->SetDeadline(500);
  }
  // The pieces after the first come 50 ms apart for 5 s.
  void ExpectEndedByTheDeadline(const QByteArray& first, const QByteArray& trickled) {
    // 100 pieces 50 ms apart last about 5 s, far past the deadline.
    std::vector<QByteArray> pieces(100, trickled);
    pieces[0] = first;
    TestServer server(pieces, /*close=*/false);
    socket->Get(server.Url("/"), file);
    // 1500 ms leaves room above the 500 ms deadline.
    ASSERT_TRUE(WaitFor([&] { return Completed(); }, 1500));
    // The file holds exactly what the progress events reported.
    EXPECT_EQ(R().fileAtCompletion, R().Body());
    EXPECT_TRUE(WaitFor([&] { return server.peerGone; }));
  }
};

TEST_F(HttpDeadline, EndsABodyThatNeverEnds) {
  ExpectEndedByTheDeadline("HTTP/1.0 200 OK\r\n\r\n", "x");
  EXPECT_EQ(R().status, 200);
  EXPECT_FALSE(R().Body().empty());
}

TEST_F(HttpDeadline, EndsAHeaderBlockThatNeverEnds) {
  // Header lines keep coming, so the header block never ends: status 0 and no body.
  ExpectEndedByTheDeadline("HTTP/1.0 200 OK\r\n", "X: y\r\n");
  EXPECT_EQ(R().status, 0);
  EXPECT_TRUE(R().Body().empty());
}

TEST_F(HttpDeadline, EndsAHandshakeThatNeverCompletes) {
  // The handshake never completes, and the deadline rather than the connect timeout raises 110.
  FullListener listener;
  socket->Get("http://127.0.0.1:" + std::to_string(listener.port) + "/", file);
  ASSERT_TRUE(WaitFor([&] { return !R().errors.empty(); }, 1500));
  EXPECT_EQ(R().errors[0], 110);
}

// The end of a long header block, split over reads in every possible place.
TEST_F(HttpSocketTest, AHeaderBlockTrickledInSmallPiecesEndsWhereverItIsSplit) {
  for (const QByteArray eol : {"\r\n", "\n"}) {
    // 60 KiB of padding, so the header block spans many reads.
    const QByteArray head = "HTTP/1.0 200 OK" + eol + "X-Pad: " + QByteArray(60 * 1024, 'p') + eol;
    std::vector<QByteArray> pieces;
    // Pieces of 997 bytes go out 2 ms apart, so the split points fall at many places within the
    // lines.
    for (qsizetype at = 0; at < head.size(); at += 997) pieces.push_back(head.mid(at, 997));
    // The last line end goes out a byte at a time, so the end of the block is split inside it.
    for (char c : eol) pieces.push_back(QByteArray(1, c));
    pieces.push_back("body");
    TestServer server(pieces, true, 2);
    // Each round gets a fresh owner, so its Completed check sees only its own download.
    Forget();
    socket->Get(server.Url("/"), file);
    ASSERT_TRUE(WaitFor([&] { return Completed(); }));
    EXPECT_EQ(R().status, 200);
    EXPECT_EQ(R().fileAtCompletion, "body");
  }
}

TEST_F(HttpSocketTest, ATargetThatIsNoRegularFileIsErrorOneWithoutWaiting) {
  TestServer server({"HTTP/1.0 200 OK\r\n\r\n"});
  const std::string fifo = Path("fifo.jpg");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // SIGALRM's default action ends the process, so a Get that blocks fails the run after ten
  // seconds instead of hanging; alarm(0) cancels it.
  alarm(10);  // a FIFO opened for writing would wait for a reader
  socket->Get(server.Url("/"), fw::MakeRef<fw::FolderItem>(fifo));
  // With a reader present the open would not block, yet the FIFO is still refused.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  socket->Get(server.Url("/"), fw::MakeRef<fw::FolderItem>(fifo));
  ::close(reader);
  // A character device, refused as well.
  socket->Get(server.Url("/"), fw::MakeRef<fw::FolderItem>(std::string("/dev/null")));
  alarm(0);
  EXPECT_EQ(R().errors, std::vector<std::int32_t>(3, 1));
  RunLoopFor(200);
  EXPECT_EQ(server.connections, 0);
}

// The disk fills up midway: Error 5, and no progress ever claimed more than the file held. A
// file the download made goes again, cut short as it is; one that was there before stays.
TEST_F(HttpSocketTest, AFullDiskIsErrorFiveAndTakesBackTheFileItMade) {
  // The header is followed by ten 4000-byte pieces, 'a' to 'j', 40000 bytes in all, while the disk
  // takes 10000.
  std::vector<QByteArray> pieces{"HTTP/1.0 200 OK\r\n\r\n"};
  for (char c = 'a'; c < 'k'; ++c) pieces.push_back(QByteArray(4000, c));
  const std::string path = file->AbsolutePath();
  for (const bool existed : {false, true}) {
    Forget();
    // Each progress event checks that the file holds exactly the bytes reported so far.
    R().duringProgress = [&] { EXPECT_EQ(ReadFile(path), R().Body()); };
    // In the second round an empty file is already there before the download.
    if (existed) QFile(QString::fromStdString(path)).open(QIODevice::WriteOnly);
    TestServer server(pieces);
    {
      FullDisk disk(10000);
      // The rest only means something if the disk could be made full.
      ASSERT_TRUE(disk.Set());
      socket->Get(server.Url("/"), file);
      WaitFor([&] { return Completed() || !R().errors.empty(); });
    }
    RunLoopFor(300);
    EXPECT_EQ(R().errors, std::vector<std::int32_t>{5});
    EXPECT_EQ(R().completions, 0);
    // A file that was there keeps the 10000 bytes that fitted, while one the download made is
    // removed.
    if (existed)
      EXPECT_EQ(ReadFile(path).size(), 10000u);
    else
      EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));
  }
}

// The process ends while a download runs: its file, cut short, goes.
TEST_F(HttpSocketTest, TheFileOfADownloadRunningAtExitIsRemoved) {
  // Returns as a pass unless InOwnProcess holds.
  if (!InOwnProcess()) return;
  const pid_t child = fork();
  if (child == 0) {
    // Port 9 on loopback. Get creates the file before connecting, which the child checks next.
    socket->Get("http://127.0.0.1:9/", file);
    // Exit status 42 marks that the file was missing right after Get.
    if (!QFileInfo::exists(QString::fromStdString(file->AbsolutePath()))) _exit(42);
    fw::RuntimeExit();  // as the program ends, the toolkit first
    // Exit status 0 is reached only after RuntimeExit returns.
    std::exit(0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << std::hex << status;
  // Checked in the parent after the child has ended.
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file->AbsolutePath())));
}

}  // namespace
