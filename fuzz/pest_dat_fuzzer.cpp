// Fuzz target: pest.dat as found, through every view, each sort, an edit, a delete, an addition and both bulletins.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/pest_record.h"
#include "fuzz/fuzz_visit.h"

namespace {

using pest_fuzz::add_edit_prompt;
using pest_fuzz::main_prompt;

// Time enough to page through a hundred records, a key a second.
constexpr pc::Nanos paging_limit = 200 * pc::nanos_per_second;

// The sysop's visit: the records he entered may be changed.
void every_command(pest_fuzz::FuzzVisit& visit) {
    visit.steps_into_main_menu();
    visit.step("1", main_prompt, '\r', paging_limit);  // View All, a page at a time
    visit.step("2", main_prompt, '\r', paging_limit);  // the condensed list
    visit.step("3", "Enter Record Number > ");         // one record
    visit.step("1\r", main_prompt);
    visit.step("3", "Enter Record Number > ");
    visit.step("100\r", main_prompt);
    visit.step("5", main_prompt);     // by name
    visit.step("6", main_prompt);     // by phone number
    visit.step("7", "scending? > ");  // by date
    visit.step("D", main_prompt);
    visit.step("4", add_edit_prompt);
    visit.step("2", "Enter Record to Edit (Q to Quit): >  ");
    visit.step("1\r", "Enter Line to Edit (Q to Quit) >  ");
    visit.step("F", "");
    visit.step("CHANGED\r", "Enter Line to Edit (Q to Quit) >  ");
    visit.step("2", "");
    visit.step("a comment typed over\r", "Enter Line to Edit (Q to Quit) >  ");
    visit.step("Q", "Save Record? (Y/n) >  ");
    visit.step("Y\r", "Enter Record to Edit (Q to Quit): >  ");
    visit.step("Q\r", add_edit_prompt);
    visit.step("3", "Enter Record # To Delete > ");
    visit.step("2\r", add_edit_prompt);
    visit.steps_to_save_form(  // an addition
        "1ZED\rZULU\rTHE PEST\r555-0100\r555-0101\r12345\rHIVE\rone\rtwo\rthree\rfour\r");
    visit.step("Q", main_prompt);
    visit.step("1", main_prompt, '\r', paging_limit);  // the list after the changes
    visit.steps_to_quit();                             // both bulletins
}

}  // namespace

// A save writes whole records, whatever the list was read from; a list
// never saved stays as it was.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string found(reinterpret_cast<const char*>(data), size);
    pest_fuzz::FuzzVisit visit("JOHN DOE");
    visit.write_file("PEST.DAT", found);
    every_command(visit);
    visit.run_door();
    const std::string left = visit.read_file("PEST.DAT");
    if (left != found && left.size() % pest_record_size != 0) {
        std::fprintf(
            stderr, "pest.dat saved as %zu bytes, not a whole number of records\n", left.size());
        std::abort();
    }
    return 0;
}
