// Widths of the code fields shared by the classifiers and the postings. A code that a
// posting carries is as wide as the classifier field it is checked against, so both
// layouts take their widths from here and a structure change is made in one place.
//
// Codes of the expense classification are stored in the classifiers with one trailing blank
// (a section "0104 ", a target item "0110100010 "), while the posting carries the
// significant characters only.
#pragma once

namespace orve::refdata::width {

// Counterparty and bank: the key nrs+nomb of `bsporg1` is split after its 20th character.
inline constexpr int nrs = 20;
inline constexpr int nomb = 3;
inline constexpr int chet = 20;     // account of the budget (`bchet`, `chet` of `td01`)
inline constexpr int chdk = 254;    // budget accounts of a correspondence: account + bank (23 characters) each, by commas
inline constexpr int krn = 8;       // budget code: 4 characters for a district, 8 for a settlement
inline constexpr int rk = 3;        // chief administrator
inline constexpr int ved = 3;
inline constexpr int bch = 9;       // account of the chart: kind, synthetic account, group, code
inline constexpr int account = 10;  // `nd`, `nk` of `tsp4` and `td01`: the chart account and an optional tenth character
inline constexpr int rasdd = 20;    // revenue code: administrator 3 + code 17
inline constexpr int ist = 20;      // deficit source: administrator 3 + code 17
inline constexpr int dkd = 50;      // additional classification; characters 26-27 the year of validity
inline constexpr int kim = 30;      // kind of funds ("01.00.00", several separated by commas)
inline constexpr int dopkod = 10;   // purpose code
inline constexpr int st = 3;        // KOSGU; widened by the structure correction for sub-article detail

// Significant characters of the expense codes in a posting ...
inline constexpr int rasdr = 4;
inline constexpr int cst = 10;      // from the year 2016; 7 before
inline constexpr int cstv = 3;
inline constexpr int pvid = 5;
// ... and the same codes in their classifiers, each with its trailing blank.
inline constexpr int rasdrKey = rasdr + 1;
inline constexpr int cstKey = cst + 1;
inline constexpr int cstvKey = cstv + 1;
inline constexpr int pvidKey = pvid;  // sub-kinds fill all five characters

inline constexpr int korg = 40;     // short name of an organisation
inline constexpr int org = 254;     // full name
inline constexpr int im = 254;      // name of a code
inline constexpr int klient = 40;   // change stamp: station, day/month, time
inline constexpr int inn = 12;
inline constexpr int kpp = 9;
inline constexpr int ndog = 14;     // contract number
inline constexpr int imbank = 45;

}  // namespace orve::refdata::width
