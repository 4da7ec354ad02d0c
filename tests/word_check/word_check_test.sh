#!/usr/bin/env bash
# Plants sources and a text table in a scratch tree and runs the check of
# the program's own words on it.
set -u
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
status=0

mkdir -p "$tree/resources"
printf '%s\n' \
  $'62540\tstr\tIDS_A\t파일을 열 수 없습니다\tcannot open the file\tファイルを開けません\tdosya açılamıyor' \
  $'62541\tstr\tIDS_B\t항목 %d\titem %d\t項目 %d\töğe %d' \
  $'62542\tstr\tIDS_C\t전송\tnot in Japanese\tnot in Japanese\tnot in Japanese' \
  $'62543\tstr\tIDS_D\t전송\tsame in Turkish\t送信\tsame in Turkish' \
  > "$tree/resources/orvix_strings.tsv"

plant() { mkdir -p "$tree/$(dirname "$1")"; printf '%s\n' "$2" > "$tree/$1"; }
expect() {  # expect <0|1> <what>
  /usr/bin/python3 "$check" "$tree" > "$tree.out" 2>&1
  local rc=$?
  if [ "$rc" -ne "$1" ]; then echo "FAIL: $2 (status $rc)"; cat "$tree.out"; status=1; fi
  rm -f "$tree.out"
}

# Texts of the table, words that are no sentence, comments, tests and the
# developers' own calls pass.
plant platform/a.cpp '{Reason::FileCannotOpen, 62540, "cannot open the file"},'
plant orvix/compiler/b.cpp 'why = ReasonText(Reason::ItemNumber) + "item %d";  // "cannot read it" in a comment'
plant orvix/link/c.cpp 'const char* kMagic = "QTCOM*01"; const char* kName = "index.dat";'
plant orvix/compiler/tests/d_test.cpp 'EXPECT_EQ(why, "the picture cannot be read");'
plant zalp/f.cpp 'static_assert(sizeof(int) == 4, "the slots are read in signal handlers");'
plant tools/g.cpp 'return Usage("--format " + v + ": not an image format");'
plant orvix/files/h.cpp $'const char* kJoined = "cannot open "\n    "the file";'
expect 0 "table texts, names, comments, tests and developer calls pass"

# Each of these is English for people that is no translated text.
while IFS='|' read -r file line; do
  plant "$file" "$line"
  expect 1 "$file: $line is caught"
  rm -f "$tree/$file"
done <<'CASES'
platform/x.cpp|if (error) *error = "cannot read the picture";
orvix/compiler/x.cpp|why = ItemName(i) + ": the movie file is gone";
orvix/render/x.h|inline const char* kWhy = "not a picture of its kind";
zalp/x.cpp|ReportError(err, target, "the target is busy");
tools/x.cpp|std::printf("container %d bytes\n", n);
orvix/link/x.cpp|const char* t = "not in Japanese";
orvix/model/x.cpp|const char* t = "same in Turkish";
orvix/files/x.cpp|const char* t = "Cannot open the file";
orvix/link/ui/x.cpp|Ui().ShowMessage("The board did not answer.", "Orvix", MsgIcon::Error);
orvix/app/x.cpp|ShowErrorMessage("no printer is available");
CASES
exit $status
