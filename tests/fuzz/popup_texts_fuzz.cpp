// popup.cfg as a sysop may leave it, with every text put to use as a night would.

#include "config_files.h"
#include "fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzFiles files;
    files.write("popup.cfg", data, size);
    refusingBadInput([&] {
        PopupTexts texts = loadPopupTexts(files.disk, files.folder + "popup.cfg");
        for (const std::string* text :
             {&texts.marryText, &texts.winText, &texts.loseText, &texts.winMailText,
              &texts.loseMailText, &texts.laidText, &texts.gameWinText, &texts.laidBardText,
              &texts.laidBarmaidText}) {
            if (text->size() > 80) std::abort();
            replaceNameCodes(*text, "Mira of the Long Name");
        }
    });
    return 0;
}
