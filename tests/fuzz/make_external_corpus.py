#!/usr/bin/python3
"""Writes the seed corpora of the external-information fuzz targets:
well-formed sources of every kind and the hostile ones (truncated, entity
bomb, external entity, invalid UTF-8 and CP949, 60 departments, long titles,
40-digit numbers, deep JSON)."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


BOMB = ('<?xml version="1.0"?>\n<!DOCTYPE l [<!ENTITY a "aaaaaaaaaa">'
        '<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">'
        '<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>\n<temp_c>&c;</temp_c>\n')
EXTERNAL = '<?xml version="1.0"?>\n<!DOCTYPE x [<!ENTITY e SYSTEM "file:///etc/passwd">]>\n<temp_c>&e;</temp_c>\n'
DIGITS40 = "1234567890" * 4
COMMON = {
    "entity_bomb.xml": BOMB,
    "external_entity.xml": EXTERNAL,
    "invalid_utf8.bin": b"<temp_c>\xff\xfe\xc3(</temp_c>\n<title>\xed\xa0\x80</title>\n",
    "invalid_cp949.bin": b"<title>\x81\n<data type=\"\xb8\xf1\">\xfe</data>\n",
    "truncated.xml": "<deptitem id=\"7\">\n<title>saf",
    "empty": b"",
    "only_newlines": "\n\r\n\n",
}

for target in ("ext_weather", "ext_counters", "ext_price", "ext_no_accident", "ext_air"):
    for name, data in COMMON.items():
        write(target, name, data)

write("ext_weather", "weather.xml", "<w>\n<temp_c>23.7</temp_c>\n<temp_f>-4.5</temp_f>\n"
      "<relative_humidity>55</relative_humidity>\n</w>\n")
write("ext_weather", "counters.xml", "<nondisaster>\n<title>targetsum</title>\n<data>1,234</data>\n"
      "<title>tmsum</title>\n<data>%s</data>\n<title>targetsum</title>\n" % DIGITS40)
write("ext_weather", "huge_numbers.xml", "<temp_c>%s</temp_c>\n<temp_f>-%s</temp_f>\n" % (DIGITS40, DIGITS40))
write("ext_counters", "counters.txt", "100, 50, 20231225\n")
write("ext_counters", "digits40.txt", "%s,%s,%s\n" % (DIGITS40, DIGITS40, DIGITS40))
write("ext_price", "prices.json", '{"uri":"p","items":[{"orgcode":"gold","diff":"-2.50","price":"1180.25"},'
      '{"price":"10","diff":"1.5","orgcode":"은"},{"orgcode":"x","diff":"3","price":"7"}]}')
write("ext_price", "deep.json", '{"uri":"p","items":[' + "[" * 2000 + "]" * 2000 + "]}")
write("ext_price", "many.json", '{"uri":"p","items":[' + '{"orgcode":"n","diff":"1.00001","price":"%s"},' % DIGITS40 * 300 + "]}")
write("ext_price", "broken.json", '{"uri":"p","items":[{"orgcode":"gold","diff":"-2.5')
depts = "".join('<deptitem id="%d">\n<title>%s</title>\n<data type="목표일수">%d</data>\n</deptitem>\n'
                % (i, "dept%d" % i, i * 10) for i in range(60))
write("ext_no_accident", "sixty_departments.xml", "<department>\n" + depts + "</department>\n")
write("ext_no_accident", "rsm.xml", '<rsm>\n<rsmitem id="targetmanhour">\n<data>240000</data>\n</rsmitem>\n'
      '<rsmitem id="plandate">\n<data>20251231</data>\n</rsmitem>\n</rsm>\n')
write("ext_no_accident", "long_title.xml", '<deptitem id="1">\n<title>%s</title>\n</deptitem>\n</deptitem>\n'
      % ("안" * 500))
write("ext_no_accident", "cp949.xml", '<deptitem id="7">\n<title>안전</title>\n<data type="현재달성율">9575</data>\n'
      '</deptitem>\n'.encode("cp949"))
write("ext_air", "air.xml", "<so2>v: 0.004</so2>\n<pm10>v: 45</pm10>\n<wind>w: 남서</wind>\n"
      "<windspeed>ws: 3.2</windspeed>\n<temperature>t: -1.5</temperature>\n")
write("ext_air", "long_values.xml", "<so2>v: %s</so2>\n<wind>w: %s</wind>\n" % ("9" * 500, "동" * 200))
write("ext_air", "cp949.xml", "<wind>w: 남서</wind>\n".encode("cp949"))
ONE_LINE = ('<?xml version="1.0" encoding="UTF-8"?><r><temp_c unit="c">23.7</temp_c><temp_f>74</temp_f>'
            '<nondisaster/><title>tmsum</title><data>77</data></r>')
HTML = ('<!DOCTYPE html><html><head><meta charset="euc-kr"><title>t</title></head><body><p><temp_c>1.5'
        '<br><so2>v: 0.1</so2><deptitem id=3><title>a b</title></deptitem></body></html>')
DEEP = "<a>" * 5000 + "<temp_c>1</temp_c>" + "</a>" * 5000
for target in ("ext_weather", "ext_no_accident", "ext_air"):
    write(target, "one_line.xml", ONE_LINE)
    write(target, "page.html", HTML.encode("utf-8"))
    write(target, "deep.xml", DEEP)
write("ext_price", "pretty.json", '{"uri": "p",\n "items": [\n  {"orgcode": "GOLD", "diff": -2.5, "price": 1180.25,'
      ' "x": {"price": 1}},\n  {"orgcode": "b", "price": 7}\n ]\n}\n')
