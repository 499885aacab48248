#include "driver/dialogue.hpp"

#include "driver/console.hpp"

namespace peld {

void run_dialogue(run_settings& settings, console& con) {
    settings.expnam = con.read_word();
}

} // namespace peld
