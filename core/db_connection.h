// The database component's own connection: for the component itself and for tests and
// benchmarks that prepare a database file directly. The rest of the program uses db.h.
#pragma once

#include <SQLiteCpp/Database.h>

namespace larkspire::db {

// Opens DB_PATH (created 0600 when missing, tightened when looser) with foreign keys on and a
// busy time-out of 5 seconds (times seams::timeout_scale). Database errors are
// SQLite::Exception. The connection has no mutex of its own: use it only on the thread that
// opened it.
SQLite::Database get_connection();

}  // namespace larkspire::db
