#pragma once

#include <locale>
#include <vector>

#include "games/vennix/players/player_record.h"
#include "ui/ui_screen.h"

namespace tvl {

struct save_data_import;

// The Save Data screen: the second game's profiles found on an arcade drive
// in a sortable table, each with its keep flag. The flags live in the import
// state (owned by the UI context), so closing the screen keeps them.
class save_data_screen final : public ui_screen {
public:
    save_data_screen(ui_shared& shared, save_data_import& import);
    void draw(const ui_viewport& viewport) override;

    // The records in the order the table shows them.
    const std::vector<player_record>& records() const { return records_; }

private:
    void draw_table();

    save_data_import& import_;
    std::vector<player_record> records_;  // the screen's own copy; sorting reorders it
    std::locale locale_;
};

}  // namespace tvl
