/*
 * Copies the geometry, generation and initial-condition blocks from the deck to MESH, GENER and
 * INCON, and expands a record with a sequence count into that many more records with stepped
 * numbers. Each reader goes through its block until a record with a blank prefix and number 0; the
 * connection, generation and initial-condition blocks can also end at a "+++" record, whose data
 * are copied too. The connections go to MESH after the elements, without a rewind. prm.NCON and
 * prm.NOGN count the records written, not those read, and give the lengths of the index lists
 * after the marker.
 */
#include "qxf/deckblocks.h"
#include "qxf/ending.h"
#include "qxf/formats.h"
#include "qxf/interrupt.h"
#include "recordio/record.h"
#include "state/state.h"
#include "state/stop.h"

namespace qx {

namespace {

const Layout L_BLANK5("('     ')");
const Layout L_WORD("(A)");

// Element and source numbers are written in two columns.
void check_number(i64 number, const char* what) {
    static const Layout L_RANGE("('A SEQUENCE IN BLOCK *',A5,'* REACHES NUMBER ',I0,', OUTSIDE THE TWO-COLUMN RANGE 0..99')");
    // Negative numbers are refused as well, though -5 would fit the two columns.
    if (number < 0 || number > 99) fatal_input(U_IN, wr_text(L_RANGE, what, number));
}

// A sequence count gives the number of additional elements, connections
// or sources; a negative one would silently give none.
void check_count(i64 seqcount, const char* block, const char* columns) {
    static const Layout L_NEG("('BLOCK *',A5,'*: THE SEQUENCE COUNT IN COLUMNS ',A,' IS ',I0,'; IT MUST NOT BE NEGATIVE')");
    if (seqcount < 0) fatal_input(U_IN, wr_text(L_NEG, block, columns, seqcount));
}

// Copies n integers from the deck to unit `to`, both in (16I5).
void copy_index_list(int to, i64 n) {
    // With nothing to copy, no record may be taken from the deck, as it would belong to what
    // follows.
    if (n <= 0) return;
    // One reader and one writer serve the whole list, so that it runs on over the records: 20
    // integers take two, with 16 and 4 entries.
    Reader r(U_IN, L_INDEX_LIST());
    Writer w(to, L_INDEX_LIST());
    for (i64 i = 0; i < n; ++i) {
        i64 v = 0;
        r >> v;
        w << v;
    }
}

}  // namespace

void read_eleme() {
    // Columns 6-15 hold the sequence count and step, which the MESH record leaves blank; the other
    // fields have the same columns in both.
    static const Layout L_DECK("(A3,I2,2I5,A3,A2,2E10.4,4E10.4)");
    static const Layout L_UNKNOWN("(' REFERENCE TO UNKNOWN MATERIAL ',A3,A2,' AT ELEMENT ',A3,I2,' --- WILL IGNORE ELEMENT')");
    wr(U_OUT, L_BLANK5);
    rewind_unit(U_MESH);
    // the earlier MESH stays until the whole deck has been read (INPUT)
    begin_unit_file(U_MESH);
    wr(U_OUT, L_WORD, " WRITE FILE *MESH* FROM INPUT DATA");
    wr(U_MESH, L_WORD, "ELEME");
    for (i64 record = 1;; ++record) {
        // Stopping is possible only here, before the next record is read, so no sequence is left
        // half expanded.
        if (stop_due(record)) stop_before_cycle();
        Text<3> prefix, mhead;
        Text<2> mtail;
        i64 en = 0, seqcount = 0, seqstep = 0;
        double v[6] = {};
        rd(U_IN, L_DECK, prefix, en, seqcount, seqstep, mhead, mtail, v[0], v[1], v[2], v[3], v[4], v[5]);
        // Both conditions are needed: a blank prefix with a number above 0 is still an element.
        if (prefix.is_blank() && en == 0) {
            write_section_end(U_MESH);
            return;
        }
        check_count(seqcount, "ELEME", "6-10");
        // a material named in the deck is written by its number; a number
        // in columns 19-20 is written as it stands
        Text<5> material(std::string(3, ' ') + std::string(mtail.view()));
        if (!mhead.is_blank()) {
            const i64 m = material_of(Text<5>(std::string(mhead.view()) + std::string(mtail.view())));
            if (m == 0) {
                wr(U_OUT, L_UNKNOWN, mhead, mtail, prefix, en);
                warn(Warning::material, "ELEME record " + std::to_string(unit(U_IN).recno) + " of the deck names the unknown material \"" +
                                            printable(std::string(mhead.view()) + std::string(mtail.view())) + "\": the element is ignored");
                // This drops the whole sequence of the record, not just its first element.
                continue;
            }
            material = material_field(m);
        }
        // The first pass writes the record's own element: number 10 with count 3 and step 2 gives
        // 10, 12, 14 and 16. A start of 95 with count 9 and step 1 stops the run at the sixth
        // pass, on reaching 100.
        for (i64 i = 1; i <= seqcount + 1; ++i) {
            const i64 number = en + (i - 1) * seqstep;
            check_number(number, "ELEME");
            write_mesh_element(U_MESH, element_name(prefix.view(), number), material, {v[0], v[1], v[2], v[3], v[4], v[5]});
        }
    }
}

void read_conne() {
    static const Layout L_DECK("(A3,I2,A3,I2,4I5,5E10.4)");
    begin_unit_file(U_MESH);
    wr(U_MESH, L_WORD, "CONNE");
    prm.NCON = 0;
    for (i64 record = 1;; ++record) {
        if (stop_due(record)) stop_before_cycle();
        Text<3> p1, p2;
        i64 en1 = 0, en2 = 0, seqcount = 0, step1 = 0, step2 = 0, isot = 0;
        double v[5] = {};
        rd(U_IN, L_DECK, p1, en1, p2, en2, seqcount, step1, step2, isot, v[0], v[1], v[2], v[3], v[4]);
        if (p1.is_blank() && en1 == 0) {
            write_section_end(U_MESH);
            return;
        }
        if (p1 == "+++") {
            write_list_marker(U_MESH);
            // Each connection has two indices, one per element, so 3 connections are followed by 6
            // integers. The list ends the block, and no blank record is written after it.
            copy_index_list(U_MESH, 2 * prm.NCON);
            return;
        }
        check_count(seqcount, "CONNE", "11-15");
        for (i64 i = 1; i <= seqcount + 1; ++i) {
            // The two ends step independently: 1 and 2 with both steps 1 and count 2 give the
            // chain 1-2, 2-3, 3-4, while a step of 0 ties one element to several others.
            const i64 n1 = en1 + (i - 1) * step1, n2 = en2 + (i - 1) * step2;
            check_number(n1, "CONNE");
            check_number(n2, "CONNE");
            prm.NCON += 1;
            write_mesh_connection(U_MESH, element_name(p1.view(), n1), element_name(p2.view(), n2), isot,
                                  {v[0], v[1], v[2], v[3], v[4]});
        }
    }
}

void read_gener() {
    static const Layout L_DECK("(A3,I2,A3,I2,4I5,5X,A4,A1,3E10.4)");
    const Layout& L_TABLE = L_GENER_TABLE();
    // the lists of the item being copied, as long as the longest so far
    Arr1<double> times, rates, enths;
    wr(U_OUT, L_BLANK5);
    rewind_unit(U_GENER);
    begin_unit_file(U_GENER);
    wr(U_OUT, L_WORD, " WRITE FILE *GENER* FROM INPUT DATA");
    wr(U_GENER, L_WORD, "GENER");
    prm.NOGN = 0;
    for (;;) {
        Text<3> ep, sp;
        Text<4> type;
        Text<1> flag;
        i64 en = 0, sn = 0, seqcount = 0, seqstep = 0, srcstep = 0, gtabn = 0;
        double v[3] = {};
        rd(U_IN, L_DECK, ep, en, sp, sn, seqcount, seqstep, srcstep, gtabn, type, flag, v[0], v[1], v[2]);
        if (ep.is_blank() && en == 0) {
            write_section_end(U_GENER);
            return;
        }
        if (ep == "+++") {
            write_list_marker(U_GENER);
            copy_index_list(U_GENER, prm.NOGN);
            return;
        }
        check_count(seqcount, "GENER", "11-15");
        // A blank or zero field counts as 1, which means no table, and the 1 is what GENER
        // receives.
        if (gtabn == 0) gtabn = 1;
        // The sign of gtabn goes to the file unchanged; only its size gives the list length.
        const i64 L = gtabn < 0 ? -gtabn : gtabn;
        // A DELV item keeps its gtabn in the record but has no lists in the deck, whatever the
        // number.
        const bool tables = L > 1 && type != "DELV";
        const bool with_enth = !flag.is_blank();
        if (tables) {
            // The arrays only grow, so their capacity can exceed L, and the runs below must be
            // limited to 1..L.
            if (times.capacity() < L)
                for (auto* a : {&times, &rates, &enths}) a->size(L);
            // Each list starts on a new record, four values to a record: L = 6 takes two records
            // per list. The order is times, rates, then enthalpies if the flag column is filled.
            rd(U_IN, L_TABLE, run(times, 1, L));
            rd(U_IN, L_TABLE, run(rates, 1, L));
            if (with_enth) rd(U_IN, L_TABLE, run(enths, 1, L));
        }
        for (i64 i = 1; i <= seqcount + 1; ++i) {
            const i64 e = en + (i - 1) * seqstep, s = sn + (i - 1) * srcstep;
            check_number(e, "GENER");
            check_number(s, "GENER");
            prm.NOGN += 1;
            const GenerItem item{element_name(ep.view(), e), element_name(sp.view(), s), gtabn,
                                 Text<5>(std::string(type.view()) + std::string(flag.view())), v[0], v[1], v[2]};
            write_gener_item(U_GENER, item);
            // The lists were read once but are written again after each source of the sequence,
            // since every GENER item carries its own.
            if (tables) {
                write_gener_table(U_GENER, item, run(times, 1, L));
                write_gener_table(U_GENER, item, run(rates, 1, L));
                if (with_enth) write_gener_table(U_GENER, item, run(enths, 1, L));
            }
        }
    }
}

void read_incon() {
    static const Layout L_DECK("(A3,I2,2I5,E15.8,5G10.4)");
    wr(U_OUT, L_BLANK5);
    rewind_unit(U_INCON);
    begin_unit_file(U_INCON);
    wr(U_OUT, L_WORD, " WRITE FILE *INCON* FROM INPUT DATA");
    wr(U_INCON, L_WORD, "INCON");
    for (i64 record = 1;; ++record) {
        if (stop_due(record)) stop_before_cycle();
        Text<3> prefix;
        i64 en = 0, seqcount = 0, seqstep = 0;
        double porosity = 0;
        rd(U_IN, L_DECK, prefix, en, seqcount, seqstep, porosity);
        if (prefix.is_blank() && en == 0) {
            write_section_end(U_INCON);
            return;
        }
        if (prefix == "+++") {
            RestartRecord r;
            write_list_marker(U_INCON);
            // With false, a deck that ends right after the marker stops the run instead of passing
            // on an empty restart record.
            read_restart(U_IN, r, false);
            write_restart(U_INCON, r);
            return;
        }
        check_count(seqcount, "INCON", "6-10");
        // The values follow the entry's first record, four per record, so prm.NKIN1 must be set
        // before this block is read. All elements of the sequence receive the same porosity and
        // values.
        rd(U_IN, L_INCON_VALUES(), run(prm.INCONBUF, 1, prm.NKIN1));
        for (i64 i = 1; i <= seqcount + 1; ++i) {
            const i64 number = en + (i - 1) * seqstep;
            check_number(number, "INCON");
            write_incon_entry(U_INCON, element_name(prefix.view(), number), porosity, run(prm.INCONBUF, 1, prm.NKIN1));
        }
    }
}

}  // namespace qx
