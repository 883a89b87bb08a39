#pragma once
// The log tests' fixture: a scratch program folder, fixed regional settings and
// a standing clock at 14/12/2023 09:15:02.123.
#include <gtest/gtest.h>

#include <string>

#include "app/format.h"
#include "app/log.h"
#include "app/sessao.h"
#include "test_support.h"

namespace qb {

class LogTest : public ::testing::Test {
protected:
    LogTest() : clock_(test::At(2023, 12, 14, 9, 15, 2, 123)) {
        TLogTxt::SetBaseDirForTesting(dir_.dir());
        SetRegionalForTesting({',', '.', '/', ':', "dd/mm/yyyy", "hh:nn:ss"});
        Sessao.Clear();
        Sessao.Identificador = "k3B9x";
    }
    ~LogTest() override {
        Sessao.Clear();
        ResetRegionalForTesting();
        TLogTxt::SetBaseDirForTesting("");
    }
    std::string dayFile(int y, unsigned m, unsigned d) const { return TLogTxt::FileNameFor(y, m, d); }
    std::string today() const { return test::ReadAll(dayFile(2023, 12, 14)); }

    test::TempDir dir_;
    test::ScopedClock clock_;
};

}  // namespace qb
