// The memory report after loading: the largest free DOS block and the free EMS.
#pragma once

void WriteMemoryReport();
