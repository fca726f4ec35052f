// Files behind small helpers: reading as DOS text (files/reader.h), and
// writing safely (files/writer.h) or straight into an open descriptor
// (files/plain_writer.h), each turning errno into a Status with a
// message (files/status.h); the regular files under a folder
// (files/tree.h); many new files made durable with one flush
// (files/flush_group.h). A read or write that would wait for a FIFO or a
// device waits beside the ending signal and whatever GiveUp the caller gave
// (files/give_up.h).
#pragma once

#include "files/flush_group.h"
#include "files/interrupted_saves.h"
#include "files/plain_writer.h"
#include "files/reader.h"
#include "files/status.h"
#include "files/tree.h"
#include "files/writer.h"
