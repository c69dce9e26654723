// `qormvm check` and `info` on arbitrary bytes: the check never raises, and
// a model it finds no error in is one the loader takes and info describes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzzsupport.h"
#include "mvm/modelcheck.h"
#include "mvm/modelinfo.h"
#include "platform/ioerror.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietNotices();
    const std::span<const uint8_t> bytes(data, size);
    const std::vector<ModelProblem> problems = CheckModelBytes(bytes);
    size_t sum = 0;
    for (const auto& p : problems)
        sum += p.text.size();
    try {
        const ModelInfo info = ReadModelInfo(bytes);
        sum += ModelInfoText(info).size() + ModelInfoJson(info).size();
    } catch (const QorError&) {
        if (!HasErrors(problems))
            __builtin_trap();  // the check passed a model the loader refuses
    }
    if (sum == SIZE_MAX)
        __builtin_trap();
    return 0;
}
