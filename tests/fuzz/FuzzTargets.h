#pragma once

#include <cstddef>
#include <cstdint>

// The entry points of the fuzz targets, shared by the libFuzzer programs and the corpus replay test.
// Each takes any bytes and returns 0; a fault shows as a crash, a sanitizer report, or an abort where a
// result breaks the target's invariants (FuzzCheck names the one broken).

// The bytes as a fetched body (a first line "Content-Type: ..." is taken as the header), decoded, then
// its stamp and first table read, every cell of it touched: the table has a row for each row tag inside
// it and a row no more cells than were opened in it.
int FuzzPage(const std::uint8_t* data, std::size_t size);
// The bytes as UTF-8 text for the date parser, in the user's locale and in a day-after-month one: a
// parsed date is valid field for field and each of its written forms parses back to it.
int FuzzDate(const std::uint8_t* data, std::size_t size);
// The bytes as a page recorded into one temporary database that lives for the whole run, as a real
// file lives from poll to poll: the file gains the rows the outcome counts and passes its integrity check.
int FuzzRecorder(const std::uint8_t* data, std::size_t size);
// The bytes as a file of one per-row format: every row names a station and holds finite values or none,
// there are fewer rows than lines, and each filter keeps rows of the file in their order.
int FuzzNdbc(const std::uint8_t* data, std::size_t size);
int FuzzMetar(const std::uint8_t* data, std::size_t size);
int FuzzSwissMetNet(const std::uint8_t* data, std::size_t size);
