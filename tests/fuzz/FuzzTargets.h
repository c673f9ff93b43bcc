#pragma once

#include <cstddef>
#include <cstdint>

// The entry points of the fuzz targets, shared by the libFuzzer programs and the corpus replay test.
// Each takes any bytes and returns 0; a fault shows as a crash, an abort or a sanitizer report.

// The bytes as a fetched body (a first line "Content-Type: ..." is taken as the header), decoded, then
// its stamp and first table read, every cell of it touched.
int FuzzPage(const std::uint8_t* data, std::size_t size);
// The bytes as UTF-8 text for the date parser, in the user's locale and in a day-after-month one.
int FuzzDate(const std::uint8_t* data, std::size_t size);
// The bytes as a page recorded into one temporary database that lives for the whole run, as a real
// file lives from poll to poll.
int FuzzRecorder(const std::uint8_t* data, std::size_t size);
