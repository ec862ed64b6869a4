namespace rv {} 
