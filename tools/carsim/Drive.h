#pragma once

// carsim drive --ground GROUND --controls FILE [--script CAR-SCRIPT [--car NAME]] [--seconds S]
int drive(int argc, char** argv);
