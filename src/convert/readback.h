// The read-back: after the pass, what was written is opened again and checked
// against what was read. Every JAM and Squish base is walked from its header
// (message count, index against headers, frame chain, text lengths); the
// user, file area and message area counts are compared with the Renegade
// lists; each file list and its description chains are followed.
#pragma once

#include <string>
#include <vector>

#include "convert/run.h"

namespace korva {

// The mismatches found, each naming the file and the byte offset; empty when
// everything reads back as written.
std::vector<std::string> ReadBack(const Run& run);

// The checks on one base (a DOS path without extension); `expected` is the
// number of messages written, or -1 when unknown.
std::vector<std::string> CheckJamBase(const Host& host, const std::string& base, long expected);
std::vector<std::string> CheckSquishBase(const Host& host, const std::string& base, long expected);

}  // namespace korva
