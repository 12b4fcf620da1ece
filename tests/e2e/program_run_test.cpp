// End-to-end runs of the program.
