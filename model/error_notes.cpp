/*
 * Keeps the process-wide failure flag, the install mode and the reason the flag was first set, in
 * three file-scope variables that every note and query shares. Only the first qualifying note sets
 * the flag and its reason. Later notes change nothing until ResetErrorNotes clears all three.
 */
#include "model/error_notes.h"

#include <array>
#include <exception>

namespace tlvx {

namespace {
bool errorFlag = false;
bool installMode = false;
std::string notedFailure;

// The text of the exception being handled; "" outside a catch block, or for
// an exception of another kind.
std::string HandledExceptionText() {
    // current_exception is null outside a catch block. Rethrowing inside a local try reaches the
    // text of an exception of unknown static type; an exception not derived from std::exception
    // yields empty text.
    const std::exception_ptr handled = std::current_exception();
    if (!handled) return "";
    try {
        std::rethrow_exception(handled);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "";
}

// Static storage, so the span AllNoteTexts returns stays valid for the whole run.
constexpr std::array kAllNotes{
    kNoteLastDateCookie, kNoteSessionNodes,   kNoteCookieHit,     kNoteAddressHit,
    kNoteParentVisits,   kNoteParentVisitors, kNoteConfiguration, kNoteIntegerText,
    kNoteOpenCounter,    kNoteNodeIndexes,    kNoteNodeWeekHours, kNoteNodeDayLookup,
    kNoteNodeDayRecord,  kNoteNodeDayAtoms,   kNoteNodeAddress,   kNoteNodeSource,
    kNoteNodeHit,        kNoteAddressRecord,  kNoteAddressEntry,  kNoteDaySources,
    kNoteLanguages,      kNoteVisitorHit,     kNoteVisitorNodes,  kNoteVisitorRow,
    kNotePathCount,      kNotePathList,       kNoteSkipCreate,    kNoteSkipOpen,
};
}  // namespace

void NoteError(std::string_view text, std::string_view why) {
    // Checking errorFlag here keeps the first reason, because a later note returns before it can
    // overwrite notedFailure.
    if (text == kNoteLastDateCookie || installMode || errorFlag) return;
    errorFlag = true;
    notedFailure = why.empty() ? HandledExceptionText() : std::string(why);
}

bool ErrorFlag() { return errorFlag; }
const std::string& NotedFailure() { return notedFailure; }
bool InstallMode() { return installMode; }
void SetInstallMode(bool on) { installMode = on; }

void ResetErrorNotes() {
    errorFlag = false;
    installMode = false;
    notedFailure.clear();
}

std::span<const std::string_view> AllNoteTexts() { return kAllNotes; }

}  // namespace tlvx
