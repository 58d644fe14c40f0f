// Durable commits per second of a small transaction (10 small atoms changed,
// 1 created) in the atom store, beside the same work in SQLite with a
// rollback journal and synchronous=FULL (one row per atom), in the same run.
// Prints both rates, their ratio and the syncs per commit of the store.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_args.h"
#include "store/orv_base_open.h"

using namespace tlvx;

namespace {

// The number of existing atoms rewritten in each timed transaction; the store loop and the SQLite
// loop both use it, so the two rates measure the same work.
constexpr int kAtoms = 10;
// Each rate loop runs until this many seconds have passed; the commit that crosses the limit still
// counts, and the rate divides by the elapsed time actually measured.
constexpr double kSeconds = 2.0;

// Seconds on the steady clock; only differences of two calls are used, never the value itself.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Creates kAtoms atoms in one untimed commit, then repeats transactions that rewrite each of them
// and create one more until kSeconds pass. Journal syncs are counted from after the setup commit,
// so 400 syncs over 200 commits gives 2.0.
double StoreRate(const std::string& path, double& syncsPerCommit) {
    // Removing the file first makes omOpenOrCreate start from an empty base on every run.
    std::filesystem::remove(path);
    const TGUID cls{0xB0A710, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
    auto b = OpenOrvBase(path, false, {cls}, omOpenOrCreate);
    std::vector<uint32_t> handles;
    uint32_t tr = b->StartTransaction(0);
    for (int i = 0; i < kAtoms; ++i) {
        Ref<TAtom> a = b->CreateAtom(tr, 15);
        a->Write(0, "0000000000000000", 16);
        a->AddExternalRefs(1);
        handles.push_back(a->GetHandle());
    }
    b->Commit(tr);
    const uint64_t syncs0 = JournalSyncCount(*b);
    int commits = 0;
    const double start = Now();
    double elapsed = 0;
    // The first check always passes, so commits is at least 1 and the division below never divides
    // by zero.
    while ((elapsed = Now() - start) < kSeconds) {
        tr = b->StartTransaction(0);
        char text[32];
        // "%016d" pads the count to exactly 16 characters, so the 16-byte write copies the text
        // without its terminating zero; commit 42 writes "0000000000000042".
        std::snprintf(text, sizeof text, "%016d", commits);
        for (uint32_t h : handles) {
            Ref<TAtom> a = b->OpenAtom(tr, h, 15);
            a->Write(0, text, 16);
        }
        Ref<TAtom> n = b->CreateAtom(tr, 15);
        n->Write(0, text, 16);
        n->AddExternalRefs(1);
        n->Close();
        b->Commit(tr);
        ++commits;
    }
    syncsPerCommit = double(JournalSyncCount(*b) - syncs0) / commits;
    return commits / elapsed;
}

void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
        sqlite3_free(err);
        std::exit(1);
    }
}

// Same shape in SQLite: ten rows inserted in one untimed transaction, then each timed transaction
// updates rows 1 to kAtoms and inserts one row with an automatic id.
double SqliteRate(const std::string& path) {
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Rollback journal with FULL sync makes each commit wait for its syncs, the durability the
    // store is compared against.
    Exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;");
    Exec(db, "CREATE TABLE atoms(id INTEGER PRIMARY KEY, data BLOB)");
    Exec(db, "BEGIN");
    for (int i = 1; i <= kAtoms; ++i) {
        std::string sql = "INSERT INTO atoms VALUES(" + std::to_string(i) + ", '0000000000000000')";
        Exec(db, sql.c_str());
    }
    Exec(db, "COMMIT");
    sqlite3_stmt* upd = nullptr;
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "UPDATE atoms SET data=? WHERE id=?", -1, &upd, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO atoms(data) VALUES(?)", -1, &ins, nullptr);
    int commits = 0;
    const double start = Now();
    double elapsed = 0;
    while ((elapsed = Now() - start) < kSeconds) {
        char text[32];
        std::snprintf(text, sizeof text, "%016d", commits);
        Exec(db, "BEGIN");
        for (int i = 1; i <= kAtoms; ++i) {
            // SQLITE_TRANSIENT makes SQLite copy the text at bind time, since the buffer changes
            // on the next loop.
            sqlite3_bind_blob(upd, 1, text, 16, SQLITE_TRANSIENT);
            sqlite3_bind_int(upd, 2, i);
            sqlite3_step(upd);
            // Resetting lets the same prepared statement run again with new bindings.
            sqlite3_reset(upd);
        }
        sqlite3_bind_blob(ins, 1, text, 16, SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
        Exec(db, "COMMIT");
        ++commits;
    }
    sqlite3_finalize(upd);
    sqlite3_finalize(ins);
    sqlite3_close(db);
    return commits / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = bench::ParseBenchArgs(argc, argv, "store_commit [DIRECTORY]", {}, 1);
    // Without a directory argument both files go to the system temporary directory.
    const std::string dir = !args.empty() ? args[0] : std::filesystem::temp_directory_path().string();
    double syncs = 0;
    // Both rates use files in the same directory, so they run against the same disk.
    const double ours = StoreRate(dir + "/bench-store.orv", syncs);
    const double theirs = SqliteRate(dir + "/bench-store.sqlite");
    std::printf("store commits/s:  %.1f\n", ours);
    std::printf("sqlite commits/s: %.1f\n", theirs);
    std::printf("ratio store/sqlite: %.2f\n", ours / theirs);
    std::printf("store syncs per commit: %.2f\n", syncs);
    std::filesystem::remove(dir + "/bench-store.orv");
    std::filesystem::remove(dir + "/bench-store.sqlite");
    return 0;
}
