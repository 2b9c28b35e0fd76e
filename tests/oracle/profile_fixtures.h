// The hand-edited profile files that the oracle runs through the platform's profile calls and
// that the Linux tests read with the results the oracle printed. Plain data, no dependencies, so
// that the oracle still builds on its own.
#pragma once

// One file, many lookups.
const char kHandEdited[] =
    "; a comment at the top\r\n"
    "\r\n"
    "[config]\r\n"
    "  GirlNum =  7  \r\n"
    "girlsize=3\r\n"
    "GIRLSIZE=9\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Half=\"abc\r\n"
    "Mixed=\"abc'\r\n"
    "OneQuote=\"\r\n"
    "Empty=\r\n"
    "Blank=   \r\n"
    "NoEquals\r\n"
    "Eq=a=b=c\r\n"
    ";Hidden=1\r\n"
    "#Hash=2\r\n"
    "  ;Indented=3\r\n"
    "Inline=5 ; not a comment\r\n"
    "Inner Space = 4\r\n"
    "=orphan\r\n"
    "Tab\t=\t6\t\r\n"
    "Long=abcdefghij\r\n"
    "[Other]\r\n"
    "GirlNum=11\r\n"
    "[CONFIG]\r\n"
    "Second=1\r\n"
    "GirlNum=12\r\n"
    "[ Spaced ]\r\n"
    "k=1\r\n"
    "[Junk] trailing\r\n"
    "k=2\r\n"
    "[Open\r\n"
    "k=3\r\n"
    "  [Indent]\r\n"
    "k=4\r\n"
    "[]\r\n"
    "k=5\r\n";

const char kInts[] =
    "[Config]\n"
    "a=12abc\n"
    "b=abc\n"
    "c=-5\n"
    "d=+7\n"
    "e= 42\n"
    "f=0x10\n"
    "g=\n"
    "h=99999999999\n"
    "i=- 5\n"
    "j=\"12\"\n"
    "k=1 2\n"
    "l=4294967295\n"
    "m=2147483648\n"
    "n=-2147483649\n"
    "o=--3\n"
    "p=010\n"
    "q=NoEqualsInt\n"
    "u=0X1F\n"
    "v=0b101\n"
    "w=0o17\n"
    "x=0x\n"
    "y=0xZ\n"
    "z=-0x10\n"
    "aa=12345678901234567890123456789012345678901234567890\n"
    "bb=\t-3\n"
    "cc=+\n"
    "dd=\"-\"\n"
    "ee=0017\n"
    "r='8'\n"
    "s=  \"  9\"\n"
    "t=\"\"\n";

const char kLf[] = "[Config]\nA=1\nB=two\n";
const char kCrOnly[] = "[Config]\rA=1\rB=two\r";
const char kNoNewline[] = "[Config]\r\nA=last";
const char kBom[] = "\xEF\xBB\xBF[Config]\r\nA=bom\r\n";
