// SPDX-License-Identifier: GPL-2.0-or-later
// The reference adapter as a netlist: the one description of the circuit, which the simulation
// runs (bench.v) and the schematic is drawn from (schematic.py). The PC side takes the lines of
// the line map in src/port/port.h by their names; each cartridge-side port names its contact on
// the cartridge's edge connector (EDGE n). U1-U3 are 74HCT parts on +5 V, RN1 a 10 kOhm network.
`timescale 1ns / 1ps

module ADAPTER (
	input ADDRDATA,
	input ADDRCLOCK,
	input DATACLOCK,
	input DATALOAD,
	input ADDRPHASE,
	input HIGHLATCH,
	output DATAIN,
	output MA0,   // EDGE 11
	output MA1,   // EDGE 12
	output MA2,   // EDGE 13
	output MA3,   // EDGE 14
	output MA4,   // EDGE 16
	output MA5,   // EDGE 17
	output MA6,   // EDGE 18
	output TPA,   // EDGE 19
	output MA7,   // EDGE 20
	output MRD_N, // EDGE 21
	inout D7,     // EDGE 1
	inout D6,     // EDGE 2
	inout D5,     // EDGE 3
	inout D4,     // EDGE 4
	inout D3,     // EDGE 5
	inout D2,     // EDGE 8
	inout D1,     // EDGE 9
	inout D0      // EDGE 10
);
	supply1 VCC;  // EDGE 15
	supply0 GND;  // EDGE 7
	// EDGE 6 NC: the cartridge grounds it to switch off the console's built-in games.
	// EDGE 22 NC: the cartridge's own output, which switches off the console's RAM.
	wire DATAPHASE, HIGHLATCH_N;

	// The address shifts in on ADDRCLOCK, top bit first, and stands on MA0-MA7: the high byte
	// while HIGHLATCH pulses TPA, which latches it in the cartridge's ROM, then the low byte.
	HCT164 U1 (.A(ADDRDATA), .B(VCC), .CLK(ADDRCLOCK), .CLR_N(VCC), .QA(MA0), .QB(MA1), .QC(MA2),
		   .QD(MA3), .QE(MA4), .QF(MA5), .QG(MA6), .QH(MA7));
	// TPA at CMOS levels, as every cartridge input is: a port's high may be only 2.4 V, which the
	// ROM need not take as high. Two of U3's gates, each a NOR of one input twice, buffer it.
	HCT02 U3C (.A(HIGHLATCH), .B(HIGHLATCH), .Y(HIGHLATCH_N));
	HCT02 U3D (.A(HIGHLATCH_N), .B(HIGHLATCH_N), .Y(TPA));

	// The ROM drives the bus while HIGHLATCH is high or ADDRPHASE is low: the console's cartridge
	// sees TPA only while MRD is low, and the data phase reads.
	HCT02 U3A (.A(ADDRPHASE), .B(ADDRPHASE), .Y(DATAPHASE));
	HCT02 U3B (.A(HIGHLATCH), .B(DATAPHASE), .Y(MRD_N));

	// DATALOAD low loads the byte, D7 nearest the output; each rising DATACLOCK brings up the next.
	HCT165 U2 (.SH_LD_N(DATALOAD), .CLK(DATACLOCK), .CLK_INH(GND), .SER(GND), .A(D0), .B(D1),
		   .C(D2), .D(D3), .E(D4), .F(D5), .G(D6), .H(D7), .QH(DATAIN));

	// The bus reads 0xFF where no ROM answers, as the simulated adapter's does.
	pullup RN1_2 (D0);
	pullup RN1_3 (D1);
	pullup RN1_4 (D2);
	pullup RN1_5 (D3);
	pullup RN1_6 (D4);
	pullup RN1_7 (D5);
	pullup RN1_8 (D6);
	pullup RN1_9 (D7);
endmodule
