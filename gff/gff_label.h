// A field label as the format stores it: 16 bytes, the text followed by
// zero bytes; a 16-character label has no terminating zero.
#ifndef KESTRANE_GFF_GFF_LABEL_H_
#define KESTRANE_GFF_GFF_LABEL_H_

#include <cstddef>
#include <string>

// The length of the label's text: its bytes up to the first zero, at most 16.
std::size_t GffLabelLength(const char label[16]);
std::string GffLabelText(const char label[16]);

// The 16 bytes of a label text: its first 16 characters, zero padded.
void GffLabelBytes(const char* text, std::size_t length, char label[16]);

#endif  // KESTRANE_GFF_GFF_LABEL_H_
