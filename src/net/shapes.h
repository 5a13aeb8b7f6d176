#pragma once
// What a packet looks like when all of it has arrived. Packets carry no length, so a receiver
// that has part of one cannot tell from the bytes alone whether more is on its way; for most
// codes it can tell from the code: some carry nothing, some a fixed number of fields, chat
// text always ends with CR LF.

#include <QByteArrayView>

namespace quorvex {

enum class Wholeness {
    // Not whole, or no way to tell: free text such as a password, the recorded answer or a
    // left message, where a piece taken for the whole would silently be stored or checked
    // cut short. It goes on at the next packet's mark or after a quiet spell long enough for
    // a slow link.
    Partial,
    // Holds all its fields, but the last one has no fixed length (an ID, a number, an
    // address, an e-mail that is only shown): it goes on after a short quiet spell, so that a
    // continuation close behind it is not cut off.
    Settle,
    // Nothing more can belong to it: it goes on at once.
    Whole,
};

// For a deciphered piece (header, type character, body) of what a client receives: a
// directory reply or a peer message.
Wholeness ClientPacketWholeness(QByteArrayView plain);

// For a deciphered piece of a directory request.
Wholeness DirectoryRequestWholeness(QByteArrayView plain);

}  // namespace quorvex
