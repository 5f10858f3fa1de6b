// Feeds a camera's answer to the HTTP response parser as the socket does: in pieces as the
// network delivers them, until the head is complete or too long to be one. The input is a run of
// pieces, each a length byte and that many bytes; a length of 0 stands for the last piece again,
// 256 times, so that a short input reaches header blocks longer than any the parser keeps.
// However the answer is split, the head must end at its first empty line as soon as that has
// arrived, all that followed must come back as body, and the head must read as in one piece.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/net/http_response_parser.h"

namespace {

// A head this short is one that servers send (their own limit is commonly 8 KiB) and must be
// read; one still growing at 1 MiB must have been given up, or a server could fill the memory.
constexpr std::size_t kAlwaysRead = 8 * 1024;
constexpr std::size_t kNeverHeld = 1024 * 1024;

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "http_response_fuzz: %s\n", what);
  std::abort();
}

// Where the body starts: after the first empty line, whether lines end in CR LF or LF alone.
std::size_t BodyStart(const std::string& answer) {
  const std::size_t bare = answer.find("\n\n");
  const std::size_t full = answer.find("\n\r\n");
  if (bare == std::string::npos && full == std::string::npos) return std::string::npos;
  return bare < full ? bare + 2 : full + 3;
}

bool SameHead(const fw::HttpResponseParser& a, const fw::HttpResponseParser& b) {
  return a.Status() == b.Status() && a.ContentLength() == b.ContentLength() &&
         a.Headers()->Source() == b.Headers()->Source();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fw::HttpResponseParser parser;
  std::string fed, piece, body;
  std::size_t before = 0;  // what had come before the last piece
  bool done = false;
  for (std::size_t at = 0; at < size && !done && !parser.Overflowed();) {
    const std::size_t length = data[at++];
    int times = 1;
    if (length == 0) {
      times = piece.empty() ? 0 : 256;
    } else {
      piece.assign(reinterpret_cast<const char*>(data + at), std::min(length, size - at));
      at += piece.size();
    }
    for (int i = 0; i < times && !done && !parser.Overflowed(); ++i) {
      before = fed.size();
      fed += piece;
      done = parser.Feed(piece, body);
      Require(done == parser.HeadDone(), "Feed and HeadDone disagree");
      Require(done || parser.Overflowed() || fed.size() < kNeverHeld, "an endless head is held");
    }
  }

  const std::size_t start = BodyStart(fed);
  if (!done) {
    Require(start == std::string::npos, "an empty line went unseen");
    Require(!parser.Headers() && parser.Status() == 0, "a head read before it was complete");
    Require(!parser.Overflowed() || fed.size() > kAlwaysRead, "a short head was given up");
    return 0;
  }
  Require(start != std::string::npos, "the head ended without an empty line");
  Require(start > before, "the empty line was seen only a piece later");
  Require(body == fed.substr(start), "the body is not all that followed the head");
  Require(parser.Headers() && parser.ContentLength() >= 0, "a complete head reads as none");
  const fw::InternetHeaders& headers = *parser.Headers();
  for (std::int32_t i = 0; i < headers.Count(); ++i) {
    const std::string name = headers.Name(i), value = headers.Value(i);
    // A line break inside a header means a line was read past its end.
    Require(!name.empty() && name.find_first_of(":\n") == std::string::npos &&
                value.find('\n') == std::string::npos,
            "a header reaches across lines");
  }

  fw::HttpResponseParser whole;
  std::string wholeBody;
  Require(whole.Feed(fed, wholeBody) && wholeBody == body && SameHead(whole, parser),
          "the answer reads otherwise in one piece");
  return 0;
}
