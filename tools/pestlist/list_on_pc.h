// pestlist's work on pest.dat, done by the door's own record code on a PC whose C: is the list's folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/pest_record.h"
#include "app/record_file.h"

namespace pestlist {

// The folder that holds pest.dat, as the door's PC sees it: its drive C:.
struct ListFolder {
    std::string folder;
    std::string shown;  // the path as the sysop named it, for messages
};

// The list as a node loads it.
std::vector<PestRecord> read_list(const ListFolder& list);

struct AdditionReport {
    SaveOutcome outcome = SaveOutcome::failed;
    std::vector<Addition> results;  // one per record offered, in order
};

// The records join the list in one save, those not listed yet (same first
// name, last name and data phone) and as many as the file has room for.
AdditionReport add_records(const ListFolder& list, const std::vector<PestRecord>& records);

// What a change of record n (from 1) came to; `record` is the record as it
// was before the change (deleted) or after it (changed).
struct ChangeReport {
    bool found = false;  // n was a record of the list
    SaveOutcome outcome = SaveOutcome::failed;
    PestRecord record{};
};

ChangeReport delete_record(const ListFolder& list, int n);
// `change` edits the record in place; a non-empty answer is a refusal, and
// nothing is saved.
ChangeReport change_record(const ListFolder& list, int n,
                           const std::function<std::string(PestRecord&)>& change,
                           std::string& refusal);

// The ANSI bulletin of the list, in list order, as the door writes it when a
// caller quits; empty when it could not be written.
std::string ansi_bulletin(const ListFolder& list);

}  // namespace pestlist
