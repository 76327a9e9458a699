#!/usr/bin/env python3
"""Builds the catalogue bundled with the app (resources/catalogue/) from
public-domain clip art of Debian's openclipart-svg package.

Each drawing is an SVG of that package, turned into black line art (fills
lighter than a threshold become white, darker ones black, gradients white,
shading and blur dropped) unless it is kept in colour, then rendered with
rsvg-convert, cropped to the drawing, fitted into 1024 px on its long side on
a transparent background and colour-reduced with pngquant.

Run through scripts/build-catalogue.sh; the output is deterministic for a
given package version, so re-running it only rewrites what changed.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

CLIPART = os.environ.get("OPENCLIPART_DIR", "/usr/share/openclipart/svg")
LONG_SIDE = 1024
MARGIN = 16
THRESHOLD = 90  # luma below which a colour counts as ink

# Category title -> (folder, [(file name, source SVG, "line" | "color")])
CATEGORIES = [
    ("Animals", "animals", [
        ("sleeping-cat", "animals/mammals/housecats/sleeping_cat_rgolan_sup_r.svg", "line"),
        ("cartoon-cat", "animals/mammals/cartoon_cat_gerald_g._01.svg", "line"),
        ("dove", "animals/birds/dove_symbol.svg", "line"),
        ("armadillo", "animals/armadillo_architetto_fra_01.svg", "line"),
        ("seal", "animals/seal_sek_.svg", "line"),
        ("wolf", "animals/mammals/simple_stylized_wolf_he_01.svg", "line"),
        ("dog", "animals/mammals/dog_01_drawn_with_strai_01.svg", "line"),
        ("lizard", "animals/lucertolona_architetto_f_01.svg", "line"),
        ("elephant", "animals/mammals/elefante02_architetto_fr_01.svg", "line"),
        ("turkey", "animals/birds/tacchino_architetto_fran_01.svg", "line"),
        ("kangaroo", "animals/mammals/canguro_architetto_franc_01.svg", "line"),
        ("ram", "animals/mammals/dall_sheep_ram_ganson.svg", "line"),
    ]),
    ("Anime Characters", "anime-characters", [
        ("chibi", "people/chibi_character_rick_.svg", "line"),
        ("manga-girl", "people/manga_girl_dirk_struve_01.svg", "line"),
        ("short-hair-girl", "people/blue_girl_dirk_struve_.svg", "line"),
        ("spiky-hair-boy", "people/boy_astrid_graeber_.svg", "line"),
        ("smiling-girl", "people/happy_woman_dirk_struve_01.svg", "line"),
        ("long-hair-girl", "people/head11.svg", "line"),
        ("girl-portrait", "people/head12.svg", "line"),
        ("robot", "recreation/toys/robot_ganson.svg", "line"),
        ("mecha", "electronics/saku_robot__anton_yu_01.svg", "line"),
    ]),
    ("Buildings", "buildings", [
        ("church", "buildings/church_building_01_01.svg", "line"),
        ("apartment-block", "buildings/homes/big_house_01.svg", "line"),
        ("column", "buildings/capitello_modanatura_mo_01.svg", "line"),
        ("stone-cottage", "buildings/homes/home9.svg", "line"),
        ("capitol", "buildings/us_capitol_building_cli_01.svg", "line"),
        ("town-house", "buildings/homes/house_christoph_brill_01.svg", "line"),
        ("two-houses", "buildings/homes/home1.svg", "line"),
        ("cabin", "buildings/homes/home6.svg", "line"),
        ("tower", "buildings/eiffel_tower_michael_ja_r.svg", "line"),
        ("timber-house", "buildings/homes/home3.svg", "line"),
    ]),
    ("Colorful", "colorful", [
        ("ladybird", "animals/bugs/coccinellona_architetto__01.svg", "color"),
        ("frog", "animals/rana01_architetto_france_01.svg", "color"),
        ("dinosaur", "animals/dinosaurs/dino_architetto_francesc_08.svg", "color"),
        ("birthday-cake", "food/desserts/flat_cake_jean-victor_ba_01.svg", "color"),
        ("rooster", "animals/birds/gallo_di_profilo_archite_01.svg", "color"),
        ("teddy-bear", "recreation/toys/teddybear_jarno_vasamaa_.svg", "color"),
        ("pizza-slice", "food/pizza_4_stagioni_archite_01.svg", "color"),
        ("ice-cream", "recreation/party/cone_alt4.svg", "color"),
        ("hamburger", "food/meats_and_eggs/hamburger_ganson.svg", "color"),
        ("butterfly", "animals/bugs/farfalla_butterfly_fra1.svg", "color"),
    ]),
    ("Doodles", "doodles", [
        ("rocket", "transportation/vehicles/rocket.svg", "line"),
        ("muffin", "food/breads_and_carbs/muffin1.svg", "line"),
        ("mailbox", "office/mailbox1.svg", "line"),
        ("printer", "office/printer1.svg", "line"),
        ("fried-egg", "food/meats_and_eggs/fried_egg_bw.svg", "line"),
        ("candy", "food/desserts/candy_01.svg", "line"),
        ("scissors", "office/scissors.svg", "line"),
        ("paperclip", "office/paperclip.svg", "line"),
        ("soft-drink", "food/beverages/soft_drink_bw.svg", "line"),
        ("piano-keys", "recreation/music/piano_keys_jonathan_diet_01.svg", "line"),
    ]),
    ("Face Objects", "face-objects", [
        ("eye", "people/bodypart/eye_nicu_buculei_.svg", "line"),
        ("eye-lashes", "people/woman_eye_lumen_design_s_01.svg", "line"),
        ("eyes", "people/woman_eyes_lumen_design__01.svg", "line"),
        ("ear", "people/bodypart/ear_-_body_part_nicu_buc_01.svg", "line"),
        ("lips", "people/bodypart/lips_mo_01.svg", "line"),
        ("smile", "people/bodypart/mouth_-_body_part_nicu_b_03.svg", "line"),
        ("open-mouth", "people/bodypart/mouth_-_body_part_nicu_b_01.svg", "line"),
        ("face", "people/head2.svg", "line"),
        ("profile", "people/head4.svg", "line"),
        ("winking-smiley", "people/smilies/smiley117.svg", "line"),
    ]),
    ("Flowers", "flowers", [
        ("daisy", "plants/flowers/flower2_juliane_krug_01.svg", "line"),
        ("simple-flower", "plants/flowers/funnyflower_02.svg", "line"),
        ("bouquet", "plants/flowers_jonathan_dietric_01.svg", "line"),
        ("flower-with-leaves", "plants/flowers/red_flower_01.svg", "line"),
        ("lotus", "plants/flowers/lotas_yogesh_kanitkar_01.svg", "line"),
        ("tulips", "plants/tulips_ganson.svg", "line"),
        ("blossom", "plants/sakura_dave_pena_01.svg", "line"),
        ("daffodil", "plants/daffodil_jonathan_dietri_01.svg", "line"),
    ]),
    ("Simple Drawings", "simple-drawings", [
        ("apple", "food/fruit/apple_bw.svg", "line"),
        ("pear", "food/fruit/pear_simple.svg", "line"),
        ("orange", "food/fruit/orange_simple_bw.svg", "line"),
        ("lemon-slice", "food/fruit/lemon1.svg", "line"),
        ("envelope", "office/mail1.svg", "line"),
        ("ice-lolly", "food/desserts/glace_2_bw_jean-victor_b_01.svg", "line"),
        ("lollipop", "food/desserts/candy_21.svg", "line"),
        ("music-notes", "recreation/music/musical_note_3_dennis_bo_01.svg", "line"),
        ("treble-clef", "recreation/music/treble_clef_01.svg", "line"),
        ("chef-hat", "food/toque_01.svg", "line"),
    ]),
    ("Tattoo", "tattoo", [
        ("triskele", "decorations/celtic_triskell_01.svg", "line"),
        ("celtic-knot", "decorations/decorazione_architetto_f_01.svg", "line"),
        ("tribal-flame", "decorations/left_top_corner_tribal_b_.svg", "line"),
        ("blossom", "decorations/sakura_01.svg", "line"),
        ("wolf-head", "animals/mammals/stylized_wolf_head_geral_01.svg", "line"),
        ("skull-crossbones", "signs_and_symbols/hazard/cute_skull_fredrik_holmq_01.svg", "line"),
        ("heart-arrow", "recreation/holiday/valentines/heart-arrow_benji_park_01.svg", "line"),
        ("anchor", "transportation/anchor.svg", "line"),
        ("butterfly", "animals/bugs/farfalla_butterfly_fra1.svg", "line"),
    ]),
]

# AI drawing categories: (title, file name, source SVG, mode)
AI_CATEGORIES = [
    ("Anime", "anime", "people/manga_girl_dirk_struve_01.svg", "color"),
    ("Cartoon", "cartoon", "animals/rana02_architetto_france_01.svg", "color"),
    ("Realistic", "realistic", "plants/flowers/pink-rose_tess_brady_01.svg", "color"),
    ("Sketch", "sketch", "animals/mammals/big_cats/leone_01_architetto_fran_01.svg", "line"),
    ("Tattoo", "tattoo", "animals/mammals/stylized_wolf_head_geral_01.svg", "line"),
    ("Flowers", "flowers", "decorations/sakura_01.svg", "color"),
    ("Animals", "animals", "animals/mammals/big_cats/tigre03_architetto_franc_01.svg", "color"),
    ("Portrait", "portrait", "people/blue_girl_dirk_struve_.svg", "color"),
]

AI_COLLECTION = "AI Draw Categories"
AI_FOLDER = "ai-categories"


def parse_color(text):
    text = text.strip().lower()
    named = {"black": (0, 0, 0), "white": (255, 255, 255), "gray": (128, 128, 128), "grey": (128, 128, 128),
             "red": (255, 0, 0), "blue": (0, 0, 255), "green": (0, 128, 0), "yellow": (255, 255, 0)}
    if text in named:
        return named[text]
    m = re.fullmatch(r"#([0-9a-f]{6})", text)
    if m:
        return tuple(int(m.group(1)[i:i + 2], 16) for i in (0, 2, 4))
    m = re.fullmatch(r"#([0-9a-f]{3})", text)
    if m:
        return tuple(int(c * 2, 16) for c in m.group(1))
    m = re.fullmatch(r"rgb\((\d+),(\d+),(\d+)\)", text.replace(" ", ""))
    if m:
        return tuple(int(c) for c in m.groups())
    return None


def ink(prop, value):
    v = value.strip().lower()
    if v in ("none", "transparent", "currentcolor", "inherit"):
        return value
    if v.startswith("url("):
        return "#ffffff" if prop == "fill" else "none"
    rgb = parse_color(v)
    if rgb is None:
        return value
    luma = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]
    if luma < THRESHOLD:
        return "#000000"
    return "#ffffff" if prop == "fill" else "none"


def opacity_of(el, decls):
    values = []
    for name in ("opacity", "fill-opacity"):
        for source in (el.attrib.get(name), decls.get(name)):
            try:
                if source is not None:
                    values.append(float(source))
            except ValueError:
                pass
    return min(values) if values else 1.0


def to_line_art(src, dst):
    ET.register_namespace("", "http://www.w3.org/2000/svg")
    ET.register_namespace("xlink", "http://www.w3.org/1999/xlink")
    tree = ET.parse(src)
    for el in tree.iter():
        el.attrib.pop("filter", None)
        for prop in ("fill", "stroke", "stop-color"):
            if prop in el.attrib:
                el.attrib[prop] = ink(prop, el.attrib[prop])
        decls = {}
        for decl in el.attrib.get("style", "").split(";"):
            if ":" in decl:
                key, value = decl.split(":", 1)
                decls[key.strip()] = value
        for prop in ("fill", "stroke", "stop-color"):
            if prop in decls:
                decls[prop] = ink(prop, decls[prop])
        decls.pop("filter", None)
        # Half-transparent shapes are shading and shadows: not lines to trace.
        if opacity_of(el, decls) < 0.6:
            el.attrib["fill"] = "none"
            el.attrib["stroke"] = "none"
            decls["fill"] = "none"
            decls["stroke"] = "none"
        if "style" in el.attrib or decls:
            el.attrib["style"] = ";".join(f"{k}:{v}" for k, v in decls.items())
    tree.write(dst, xml_declaration=True, encoding="utf-8")


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def render(svg, png, work):
    # Probe: where on the page the drawing is, so that a small drawing on a
    # large page still comes out sharp.
    probe = os.path.join(work, "probe.png")
    run("rsvg-convert", "-w", "512", "-h", "512", "--keep-aspect-ratio", "-o", probe, svg)
    pw, ph = (int(v) for v in run("identify", "-format", "%w %h", probe).split())
    box = run("convert", probe, "-format", "%@", "info:")
    tw, th = (int(v) for v in re.match(r"(\d+)x(\d+)", box).groups())
    scale = (LONG_SIDE - 2 * MARGIN) / max(tw, th, 1)
    width = min(int(pw * scale) + 2, 16000)
    big = os.path.join(work, "big.png")
    run("rsvg-convert", "-w", str(width), "--keep-aspect-ratio", "-o", big, svg)
    fitted = os.path.join(work, "fitted.png")
    side = LONG_SIDE - 2 * MARGIN
    run("convert", big, "-trim", "+repage", "-resize", f"{side}x{side}", "-bordercolor", "none",
        "-border", str(MARGIN), "-strip", fitted)
    subprocess.run(["pngquant", "--force", "--skip-if-larger", "--quality", "55-90", "--strip",
                    "--output", png, fitted], check=False)
    if not os.path.exists(png):
        shutil.copyfile(fitted, png)
    run("optipng", "-quiet", "-o2", png)


def build_one(src_rel, mode, png, work):
    src = os.path.join(CLIPART, src_rel)
    svg = src
    if mode == "line":
        svg = os.path.join(work, "line.svg")
        to_line_art(src, svg)
    render(svg, png, work)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "resources/catalogue"
    os.makedirs(out, exist_ok=True)
    collections = {}
    provenance = []
    with tempfile.TemporaryDirectory() as work:
        for title, folder, drawings in CATEGORIES:
            os.makedirs(os.path.join(out, folder), exist_ok=True)
            documents = []
            for number, (name, src, mode) in enumerate(drawings, start=1):
                png = os.path.join(out, folder, name + ".png")
                build_one(src, mode, png, work)
                documents.append({"id": f"{folder}-{name}",
                                  "fields": {"url": f"qrc:/catalogue/{folder}/{name}.png", "no": str(number)}})
                provenance.append((f"{folder}/{name}.png", src, mode))
                print(f"{folder}/{name}.png", flush=True)
            collections[title] = documents

        os.makedirs(os.path.join(out, AI_FOLDER), exist_ok=True)
        documents = []
        for number, (title, name, src, mode) in enumerate(AI_CATEGORIES, start=1):
            png = os.path.join(out, AI_FOLDER, name + ".png")
            build_one(src, mode, png, work)
            documents.append({"id": f"{AI_FOLDER}-{name}",
                              "fields": {"url": f"qrc:/catalogue/{AI_FOLDER}/{name}.png", "no": str(number),
                                         "title": title}})
            provenance.append((f"{AI_FOLDER}/{name}.png", src, mode))
            print(f"{AI_FOLDER}/{name}.png", flush=True)
        collections[AI_COLLECTION] = documents

    with open(os.path.join(out, "catalogue.json"), "w", encoding="utf-8") as f:
        json.dump({"collections": collections}, f, indent=1, ensure_ascii=False)
        f.write("\n")

    with open(os.path.join(out, "LICENSE-NOTES.txt"), "w", encoding="utf-8") as f:
        f.write(LICENSE_HEAD)
        for image, src, mode in provenance:
            how = "line art" if mode == "line" else "colour"
            f.write(f"{image:<42} {src} ({how})\n")


LICENSE_HEAD = """Bundled catalogue: provenance and licence
=========================================

Every picture under this folder is derived from clip art of the Open Clip Art
Library as packaged by Debian (package "openclipart-svg", /usr/share/openclipart/svg).
The Debian package states that its images are dedicated to the public domain
(Creative Commons Public Domain Dedication; see
/usr/share/doc/openclipart-svg/copyright). The derived pictures are likewise
placed in the public domain.

They were made by scripts/build-catalogue.sh: "line art" pictures had their
light fills whitened, their dark fills and lines blackened and their shading
removed; "colour" pictures keep their colours. All were rendered with
rsvg-convert, cropped and fitted to 1024 pixels on the long side.

catalogue.json is the document set the app reads when no cloud project is
configured; it lists each picture with its ordering number ("no").

Picture                                    Source SVG (treatment)
"""

if __name__ == "__main__":
    main()
